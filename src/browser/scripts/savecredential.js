// Reports the login in the form the context menu was opened in ("formdata"). Where that form sets a new
// password the report carries the new one and the current field's value, and may lack a user name.
(function () {
    'use strict';
    // quorl:prelude
    var USER_INPUTS = 'input[type=email],input[name=user],input[name=username],input[name=login],' +
        'input[name=email],input[type=text][name*=user],input[type=text][name*=email],' +
        'input[type=text][name*=login],input[autocomplete=username],input[autocomplete=email]';
    var TEXT_INPUTS = 'input:not([type=password]):not([type=hidden]):not([type=submit]):not([type=button])' +
        ':not([type=checkbox]):not([type=radio]):not([type=file])';
    // A password field the page shows as text (typedinput.js) is never the user name.
    function wasPassword(el) {
        return !!window._fbWasPassword && window._fbWasPassword(el);
    }
    var scope = (window._fbCtxEl && window._fbCtxEl.form) || document;
    var user = scope.querySelector(USER_INPUTS);
    if (user && wasPassword(user)) user = null;
    if (!user) {
        var list = scope.querySelectorAll(TEXT_INPUTS);
        for (var i = 0; i < list.length; i++) {
            if (list[i].offsetParent !== null && list[i].offsetWidth > 20 && list[i].value && !wasPassword(list[i])) {
                user = list[i];
                break;
            }
        }
    }
    var name = user ? user.value : '';
    var pw = quorlReportedPassword(quorlPasswordFields(scope));
    // Without a user name only a new password can be placed (in the login whose password is the
    // current one); a login without one is no login.
    if (!name && !(pw && pw.change)) return;
    window.chrome.webview.postMessage(JSON.stringify({
        type: 'formdata',
        url: location.href,
        title: document.title || '',
        username: name,
        password: pw ? pw.password : '',
        current: pw ? pw.current : '',
        userfield: user ? (user.id || user.name || '') : '',
        typed: !!pw && pw.typed
    }));
})();
