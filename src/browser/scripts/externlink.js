// Reports the site a hovered link leads to when it is not this page's own ("externlink"). Isolated world.
(function () {
    'use strict';
    if (window._fbExtLinkReady) return;
    window._fbExtLinkReady = true;

    var TWO_PART_ENDING = /\.(co|com|net|org|gov|ac|edu)\.[a-z]{2}$/;
    function baseDomain(host) {
        var h = String(host || '');
        if (h.indexOf('www.') === 0) h = h.substring(4);
        h = h.toLowerCase();
        var labels = h.split('.');
        return labels.slice(TWO_PART_ENDING.test(h) ? -3 : -2).join('.');
    }
    var own = baseDomain(location.hostname);
    var lastSent = '';
    var timer = null;

    function sendDomain(domain) {
        if (domain === lastSent) return;
        lastSent = domain;
        window.chrome.webview.postMessage(JSON.stringify({ type: 'externlink', domain: domain }));
    }
    function clearLater() {
        if (timer) clearTimeout(timer);
        timer = setTimeout(function () {
            timer = null;
            sendDomain('');
        }, 200);
    }
    function linkOf(node) {
        return node && node.closest ? node.closest('a[href]') : null;
    }

    document.addEventListener('mouseover', function (e) {
        if (!e.isTrusted) return;
        try {
            var link = linkOf(e.target);
            if (!link) {
                if (lastSent) clearLater();
                return;
            }
            if (timer) {
                clearTimeout(timer);
                timer = null;
            }
            var address = new URL(link.getAttribute('href'), location.href);
            if (address.protocol !== 'http:' && address.protocol !== 'https:') {
                sendDomain('');
                return;
            }
            var domain = baseDomain(address.hostname);
            sendDomain(domain && domain !== own ? domain : '');
        } catch (err) {
        }
    }, true);

    document.addEventListener('mouseout', function (e) {
        if (!e.isTrusted) return;
        var link = linkOf(e.target);
        if (!link) return;
        if (e.relatedTarget && link.contains(e.relatedTarget)) return;
        clearLater();
    }, true);
})();
