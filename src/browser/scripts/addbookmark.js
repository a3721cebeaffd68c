// Reports the page as a new bookmark with its icon as a 16 x 16 PNG ("addbookmark").
(function () {
    'use strict';
    var iconUrl = location.origin + '/favicon.ico';
    var links = document.querySelectorAll('link[rel]');
    for (var i = 0; i < links.length; i++) {
        if (String(links[i].getAttribute('rel')).toLowerCase().indexOf('icon') !== -1 && links[i].href)
            iconUrl = links[i].href;
    }
    function send(icon) {
        window.chrome.webview.postMessage(JSON.stringify({
            type: 'addbookmark',
            url: location.href,
            title: document.title || location.hostname,
            icon: icon
        }));
    }
    var img = new Image();
    img.crossOrigin = 'anonymous';
    img.onload = function () {
        var icon = '';
        try {
            var canvas = document.createElement('canvas');
            canvas.width = 16;
            canvas.height = 16;
            canvas.getContext('2d').drawImage(img, 0, 0, 16, 16);
            var data = canvas.toDataURL('image/png');
            icon = data.substring(data.indexOf(',') + 1);
        } catch (e) {
            icon = '';
        }
        send(icon);
    };
    img.onerror = function () { send(''); };
    img.src = iconUrl;
})();
