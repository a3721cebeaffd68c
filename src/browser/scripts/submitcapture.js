// Reports a login the user submits ("formsubmit") and in-page address changes ("spaNav"). Isolated
// world. Requests and history changes made by the page's own code reach us as a bare DOM event from
// the page hooks; it carries nothing, so all we report is read from the page here.
(function () {
    'use strict';
    if (window._fbSubmitReady) return;
    window._fbSubmitReady = true;

    var USER_INPUTS = 'input[type=email],input[name=user],input[name=username],input[name=login],' +
        'input[name=email],input[type=text][name*=user],input[type=text][name*=email],' +
        'input[type=text][name*=login],input[autocomplete=username],input[autocomplete=email]';
    var TEXT_INPUTS = 'input:not([type=password]):not([type=hidden]):not([type=submit]):not([type=button])' +
        ':not([type=checkbox]):not([type=radio]):not([type=file])';
    var BUTTONS = 'button,input[type=submit],[role=button],a[class*=btn],a[class*=button]';
    var lastUser = '', lastPassword = '';

    function post(message) {
        window.chrome.webview.postMessage(JSON.stringify(message));
    }
    function fieldName(el) {
        return el.id || el.name || '';
    }
    function findUserInput() {
        var el = document.querySelector(USER_INPUTS);
        if (el) return el;
        var list = document.querySelectorAll(TEXT_INPUTS);
        for (var i = 0; i < list.length; i++) {
            if (list[i].offsetParent !== null && list[i].offsetWidth > 20 && list[i].value) return list[i];
        }
        return null;
    }
    function rememberUser() {
        var el = findUserInput();
        if (el && el.value) {
            window._fbUser = el.value;
            window._fbUserField = fieldName(el);
        }
    }
    function sendCreds() {
        var pw = document.querySelector('input[type=password]');
        if (!pw || !pw.value) return;
        var el = findUserInput();
        var user = el ? el.value : (window._fbUser || '');
        if (!user) return;
        if (user === lastUser && pw.value === lastPassword) return;
        lastUser = user;
        lastPassword = pw.value;
        post({
            type: 'formsubmit',
            url: location.protocol + '//' + location.host,
            title: document.title || '',
            username: user,
            password: pw.value,
            userfield: el ? fieldName(el) : (window._fbUserField || '')
        });
    }
    function capture() {
        try {
            rememberUser();
            sendCreds();
        } catch (e) {
        }
    }
    function sendAddress() {
        post({ type: 'spaNav', url: location.href });
    }

    document.addEventListener('submit', function (e) {
        if (e.isTrusted) capture();
    }, true);
    document.addEventListener('click', function (e) {
        if (!e.isTrusted) return;
        var t = e.target;
        if (t && t.closest && t.closest(BUTTONS)) setTimeout(capture, 100);
    }, true);
    document.addEventListener('keydown', function (e) {
        if (!e.isTrusted) return;
        if (e.key === 'Enter' && e.target && e.target.tagName === 'INPUT') setTimeout(capture, 100);
    }, true);
    document.addEventListener('quorl-page-activity', function (e) {
        if (e.detail === 'request') capture();
        else if (e.detail === 'history') sendAddress();
    }, true);
    window.addEventListener('popstate', function (e) {
        if (e.isTrusted) sendAddress();
    });
})();
