// Reports a login the user submits ("formsubmit") and in-page address changes ("spaNav"). Isolated
// world. Requests and history changes made by the page's own code reach us as a bare DOM event from
// the page hooks; it carries nothing, so all we report is read from the page here. Page code can raise
// that event too: a report goes out only within a few seconds after a trusted input of the user (a
// click on a button or link, Enter in an input, a submit), and one input allows one report. The window
// checks the same on its side. Each report says whether the password is the user's own ("typed", see
// typedinput.js); only such a password makes a new login or, after the user's answer, a changed one.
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
    var LINKS = 'a[href]';
    var INPUT_WINDOW_MS = 5000;
    var lastUser = '', lastPassword = '';
    var armedAt = 0;

    function post(message) {
        window.chrome.webview.postMessage(JSON.stringify(message));
    }
    function fieldName(el) {
        return el.id || el.name || '';
    }
    // A password field the page shows as text (typedinput.js) is never the user name.
    function wasPassword(el) {
        return !!window._fbWasPassword && window._fbWasPassword(el);
    }
    function findUserInput() {
        var el = document.querySelector(USER_INPUTS);
        if (el && !wasPassword(el)) return el;
        var list = document.querySelectorAll(TEXT_INPUTS);
        for (var i = 0; i < list.length; i++) {
            if (list[i].offsetParent !== null && list[i].offsetWidth > 20 && list[i].value && !wasPassword(list[i]))
                return list[i];
        }
        return null;
    }
    function findPassword() {
        return window._fbPasswordField ? window._fbPasswordField(document) : document.querySelector('input[type=password]');
    }
    function rememberUser() {
        var el = findUserInput();
        if (el && el.value) {
            window._fbUser = el.value;
            window._fbUserField = fieldName(el);
        }
    }
    function sendCreds() {
        var pw = findPassword();
        if (!pw || !pw.value) return;
        var el = findUserInput();
        var user = el ? el.value : (window._fbUser || '');
        if (!user) return;
        if (user === lastUser && pw.value === lastPassword) return;
        lastUser = user;
        lastPassword = pw.value;
        armedAt = 0;
        post({
            type: 'formsubmit',
            url: location.protocol + '//' + location.host,
            title: document.title || '',
            username: user,
            password: pw.value,
            userfield: el ? fieldName(el) : (window._fbUserField || ''),
            typed: !!window._fbIsTyped && window._fbIsTyped(pw)
        });
    }
    function arm() {
        armedAt = Date.now();
    }
    function capture() {
        if (!armedAt || Date.now() - armedAt > INPUT_WINDOW_MS) return;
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
        if (!e.isTrusted) return;
        arm();
        capture();
    }, true);
    document.addEventListener('click', function (e) {
        if (!e.isTrusted) return;
        var t = e.target;
        if (!t || !t.closest) return;
        if (t.closest(BUTTONS)) {
            arm();
            setTimeout(capture, 100);
        } else if (t.closest(LINKS)) {
            arm();
        }
    }, true);
    document.addEventListener('keydown', function (e) {
        if (!e.isTrusted) return;
        if (e.key === 'Enter' && e.target && e.target.tagName === 'INPUT') {
            arm();
            setTimeout(capture, 100);
        }
    }, true);
    // Raised by the page hooks, or by any page code: never a reason to report by itself.
    document.addEventListener('quorl-page-activity', function (e) {
        if (e.detail === 'request') capture();
        else if (e.detail === 'history') sendAddress();
    }, true);
    window.addEventListener('popstate', function (e) {
        if (e.isTrusted) sendAddress();
    });
})();
