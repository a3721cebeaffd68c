// Reports the login in the form the context menu was opened in ("formdata"). Where that form sets a new
// password the report carries the new one and the current field's value, and may lack a user name.
(function () {
    'use strict';
    // quorl:prelude
    var scope = (window._fbCtxEl && window._fbCtxEl.form) || document;
    var user = quorlFindUserInput(scope);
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
