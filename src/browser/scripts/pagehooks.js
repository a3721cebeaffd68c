// Runs in the page's own world, the only place where its fetch, XMLHttpRequest and history calls can
// be seen. It holds no port and reads nothing: it raises a DOM event that our isolated script answers
// by reading the page itself (before a request leaves, after the address changed).
(function () {
    'use strict';
    if (window.__quorlPageHooks) return;
    try {
        Object.defineProperty(window, '__quorlPageHooks', { value: true });
    } catch (e) {
        return;  // the page holds the name itself
    }

    var doc = document;
    function signal(kind) {
        try {
            doc.dispatchEvent(new CustomEvent('quorl-page-activity', { detail: kind }));
        } catch (e) {
        }
    }

    var pageFetch = window.fetch;
    if (typeof pageFetch === 'function') {
        window.fetch = function () {
            signal('request');
            return pageFetch.apply(this, arguments);
        };
    }

    var Request = window.XMLHttpRequest;
    if (Request && Request.prototype) {
        var open = Request.prototype.open, send = Request.prototype.send;
        var methods = new WeakMap();
        Request.prototype.open = function (method) {
            methods.set(this, String(method || '').toUpperCase());
            return open.apply(this, arguments);
        };
        Request.prototype.send = function () {
            if (methods.get(this) === 'POST') signal('request');
            return send.apply(this, arguments);
        };
    }

    ['pushState', 'replaceState'].forEach(function (name) {
        var original = history[name];
        if (typeof original !== 'function') return;
        history[name] = function () {
            var result = original.apply(this, arguments);
            signal('history');
            return result;
        };
    });
})();
