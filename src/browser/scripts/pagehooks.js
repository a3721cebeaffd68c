// Runs in the page's own world, the only place where its fetch, XMLHttpRequest and history calls can
// be seen. It holds no port and reads nothing: it raises a DOM event that our isolated script answers
// by reading the page itself (before a POST leaves, after the address changed). Page code can raise
// the same event, so the isolated script acts on it only shortly after a trusted input of the user.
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

    // Only a request that sends something can carry a login: a GET never signals.
    function fetchMethod(input, init) {
        try {
            if (init && init.method) return String(init.method);
            if (input && typeof input === 'object' && input.method) return String(input.method);
        } catch (e) {
        }
        return 'GET';
    }
    var pageFetch = window.fetch;
    if (typeof pageFetch === 'function') {
        window.fetch = function (input, init) {
            if (fetchMethod(input, init).toUpperCase() === 'POST') signal('request');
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
