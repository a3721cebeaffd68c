// Reports a login the user submits ("formsubmit") and in-page address changes ("spaNav"). Isolated
// world. Requests and history changes made by the page's own code reach us as a bare DOM event from
// the page hooks; it carries nothing, so all we report is read from the page here. Page code can raise
// that event too: a report goes out only within a few seconds after a trusted input of the user (a
// click on a button or link, Enter in an input, a submit), and one input allows one report. The window
// checks the same on its side. Each report says whether the password is the user's own ("typed", see
// typedinput.js); only such a password makes a new login or, after the user's answer, a changed one.
// The fields read are those of the form the user's input sent, else the page's. Where a form sets a new
// password the report carries the new one and the current field's value, and may lack a user name.
(function () {
    'use strict';
    if (window._fbSubmitReady) return;
    window._fbSubmitReady = true;
    // quorl:prelude

    var BUTTONS = 'button,input[type=submit],[role=button],a[class*=btn],a[class*=button]';
    var LINKS = 'a[href]';
    var INPUT_WINDOW_MS = 5000;
    var lastUser = '', lastPassword = '';
    var armedAt = 0;
    var armedForm = null;  // the form the user's input belongs to

    function post(message) {
        window.chrome.webview.postMessage(JSON.stringify(message));
    }
    function fieldName(el) {
        return el.id || el.name || '';
    }
    function formOf(el) {
        if (!el) return null;
        if (el.tagName === 'FORM') return el;
        return el.form || (el.closest ? el.closest('form') : null);
    }
    function rememberUser() {
        var el = quorlFindUserInput();
        if (el && el.value) {
            window._fbUser = el.value;
            window._fbUserField = fieldName(el);
        }
    }
    function sendCreds() {
        var form = armedForm;
        var fields = form ? quorlPasswordFields(form) : [];
        if (!fields.length) {
            form = null;
            fields = quorlPasswordFields(document);
        }
        var pw = quorlReportedPassword(fields);
        if (!pw || !pw.password) return;
        // A form that sets a new password names its own user, or none: a text field elsewhere on the
        // page is no account name.
        var el = pw.change && form ? quorlFindUserInput(form) : quorlFindUserInput();
        var user = el ? el.value : pw.change && form ? '' : (window._fbUser || '');
        if (!user && !pw.change) return;
        if (user === lastUser && pw.password === lastPassword) return;
        lastUser = user;
        lastPassword = pw.password;
        armedAt = 0;
        post({
            type: 'formsubmit',
            url: location.protocol + '//' + location.host,
            title: document.title || '',
            username: user,
            password: pw.password,
            current: pw.current,
            userfield: el ? fieldName(el) : user ? (window._fbUserField || '') : '',
            typed: pw.typed
        });
    }
    function arm(el) {
        armedAt = Date.now();
        armedForm = formOf(el);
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
        arm(e.target);
        capture();
    }, true);
    document.addEventListener('click', function (e) {
        if (!e.isTrusted) return;
        var t = e.target;
        if (!t || !t.closest) return;
        var button = t.closest(BUTTONS);
        if (button) {
            arm(button);
            setTimeout(capture, 100);
        } else if (t.closest(LINKS)) {
            arm(t.closest(LINKS));
        }
    }, true);
    document.addEventListener('keydown', function (e) {
        if (!e.isTrusted) return;
        if (e.key === 'Enter' && e.target && e.target.tagName === 'INPUT') {
            arm(e.target);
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
