// Runs in our isolated script world of every main-frame document, before the page's own scripts.
// It gives our other scripts window.chrome.webview.postMessage; page code lives in another world and
// never sees it. Our own pages (warning page, help page) have no port in the page world: their buttons
// raise a "quorl-message" DOM event, which is passed on for their few message types only.
(function () {
    'use strict';
    if (window.__quorlBoot) return;
    window.__quorlBoot = true;

    var host = null;
    var queue = [];
    function send(text) {
        if (typeof text !== 'string') return;
        if (host) host.postMessage(text);
        else queue.push(text);
    }
    window.chrome = window.chrome || {};
    window.chrome.webview = { postMessage: send };

    var channel = new QWebChannel(qt.webChannelTransport, function (ready) {
        host = ready.objects.quorlHost;
        var waiting = queue;
        queue = [];
        waiting.forEach(function (text) { host.postMessage(text); });
    });
    // After a quick navigation the engine can hand this document an answer meant for the one before
    // it; an answer that nothing here waits for is dropped instead of failing in the channel's code.
    var handleResponse = channel.handleResponse;
    channel.handleResponse = function (message) {
        if (message && typeof channel.execCallbacks[message.id] === 'function') handleResponse(message);
    };

    var forwarded = { trustdomain: true, closehelp: true, sharebyemail: true };
    document.addEventListener('quorl-message', function (event) {
        var text = event.detail;
        if (typeof text !== 'string') return;
        var message;
        try { message = JSON.parse(text); } catch (e) { return; }
        if (message && typeof message.type === 'string' && forwarded[message.type] === true) send(text);
    }, true);
})();
