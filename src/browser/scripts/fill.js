// Fills the held login into the page. Isolated world. Called with the remembered user field, the user
// name, the password, the host the login belongs to and whether it belongs to https pages only; it
// writes nothing unless the page it finds itself in is that site. The password goes only into the
// field of each form that holds the current one: never into a new password or its repeat.
(function (uf, user, pass, host, httpsOnly) {
    'use strict';
    var here;
    try {
        here = new URL(location.href);
    } catch (e) {
        return;
    }
    if (here.hostname.toLowerCase() !== host || here.username !== '' || here.password !== '') return;
    if (here.protocol !== 'https:' && (httpsOnly || here.protocol !== 'http:')) return;

    // quorl:prelude

    var forms = [], fieldsOf = [];
    document.querySelectorAll('input[type=password]').forEach(function (p) {
        var at = forms.indexOf(p.form);
        if (at < 0) {
            at = forms.push(p.form) - 1;
            fieldsOf.push([]);
        }
        fieldsOf[at].push(p);
    });
    var ps = [];
    fieldsOf.forEach(function (fields) {
        var current = quorlPasswordRoles(fields, false).current;
        if (current && quorlPasswordMark(current) !== 'new') ps.push(current);
    });
    var userInput = null;
    if (uf) {
        userInput = document.getElementById(uf);
        if (!userInput) {
            var named = document.getElementsByName(uf);
            for (var i = 0; i < named.length; i++) {
                if (named[i].tagName === 'INPUT') {
                    userInput = named[i];
                    break;
                }
            }
        }
    }
    if (!userInput) userInput = document.querySelector(QUORL_USER_INPUTS);

    quorlSetValue(userInput, user);
    window._fbUser = user;
    ps.forEach(function (p) { quorlSetValue(p, pass); });
    quorlFireInput(userInput);
    ps.forEach(quorlFireInput);

    if (!uf && userInput) {
        var field = userInput.id || userInput.name || '';
        if (field) window.chrome.webview.postMessage(JSON.stringify({ type: 'learnfield', userfield: field }));
    }
})
