// Sets a generated password into the password input the context menu was opened on and every later
// one (so a new password and its repeat both get it). Called with the password.
(function (password) {
    'use strict';
    // quorl:prelude
    // The user asked for this password: it counts as typed by them (see the submit capture).
    var typed = window._fbPwTyped = window._fbPwTyped || new WeakMap();
    var started = false;
    document.querySelectorAll('input[type=password]').forEach(function (el) {
        if (el === window._fbCtxEl) started = true;
        if (!started) return;
        quorlSetValue(el, password);
        quorlFireInput(el);
        if (el.value === password) typed.set(el, password);
    });
})
