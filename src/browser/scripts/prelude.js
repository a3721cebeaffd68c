    // Helpers our scripts share. Joined into each script's own function where it says so, so they are
    // locals of that call: no page, and no other world, can see or replace them.
    var quorlNativeSetValue = null;
    try {
        quorlNativeSetValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    } catch (e) {
    }
    // Sets an input's value past any setter the page put on the element itself.
    function quorlSetValue(el, value) {
        if (!el) return;
        if (quorlNativeSetValue) {
            try {
                quorlNativeSetValue.call(el, value);
                return;
            } catch (e) {
            }
        }
        el.value = value;
    }
    function quorlFireInput(el) {
        if (!el) return;
        el.dispatchEvent(new Event('input', { bubbles: true }));
        el.dispatchEvent(new Event('change', { bubbles: true }));
    }
    // The fields that name a login's user, by their type, name or autocomplete mark.
    var QUORL_USER_INPUTS = 'input[type=email],input[name=user],input[name=username],input[name=login],' +
        'input[name=email],input[type=text][name*=user],input[type=text][name*=email],' +
        'input[type=text][name*=login],input[autocomplete=username],input[autocomplete=email]';
    var QUORL_TEXT_INPUTS = 'input:not([type=password]):not([type=hidden]):not([type=submit]):not([type=button])' +
        ':not([type=checkbox]):not([type=radio]):not([type=file])';
    // A password field the page shows as text (typedinput.js) is never the user name.
    function quorlWasPassword(el) {
        return !!window._fbWasPassword && window._fbWasPassword(el);
    }
    // The user-name field of a login in scope (the document when none): a field marked as one, else the
    // first visible text field with a value.
    function quorlFindUserInput(scope) {
        scope = scope || document;
        var el = scope.querySelector(QUORL_USER_INPUTS);
        if (el && !quorlWasPassword(el)) return el;
        var list = scope.querySelectorAll(QUORL_TEXT_INPUTS);
        for (var i = 0; i < list.length; i++) {
            if (list[i].offsetParent !== null && list[i].offsetWidth > 20 && list[i].value && !quorlWasPassword(list[i]))
                return list[i];
        }
        return null;
    }
    // Calls visit with every video and audio element of the document and of the frames it can reach.
    function quorlForEachMedia(visit) {
        function walk(doc) {
            try {
                doc.querySelectorAll('video,audio').forEach(visit);
                doc.querySelectorAll('iframe,frame').forEach(function (f) {
                    try {
                        if (f.contentDocument) walk(f.contentDocument);
                    } catch (e) {
                    }
                });
            } catch (e) {
            }
        }
        walk(document);
    }
    // The autocomplete mark of a password field: 'new' (new-password), 'current' (current-password) or ''.
    function quorlPasswordMark(el) {
        var tokens = String(el.getAttribute('autocomplete') || '').toLowerCase().split(/\s+/);
        if (tokens.indexOf('new-password') >= 0) return 'new';
        if (tokens.indexOf('current-password') >= 0) return 'current';
        return '';
    }
    // What the password fields of one form are for: `current` holds the password the site knows now
    // (a login's only field), `fresh` the fields that set a new one (the new password and its repeat;
    // empty for a login). Of several fields the marks decide where there are any: a field marked
    // new-password is new, one marked current-password never is, an unmarked one is current before
    // the first new one and new after it (or beside current ones only). Without marks their order
    // does: current, new, repeat. Two unmarked fields are current and new when their values differ,
    // else a new password and its repeat (a new account); without values to judge (byValue false)
    // they count as new and repeat, the more common of the two on sign-up and change pages.
    function quorlPasswordRoles(fields, byValue) {
        var roles = { current: null, fresh: [] };
        if (!fields.length) return roles;
        if (fields.length === 1) {
            roles.current = fields[0];
            return roles;
        }
        var marks = fields.map(quorlPasswordMark);
        var firstNew = marks.indexOf('new');
        if (firstNew >= 0 || marks.indexOf('current') >= 0) {
            fields.forEach(function (el, i) {
                var isCurrent = marks[i] === 'current' || (marks[i] === '' && i < firstNew);
                if (!isCurrent) roles.fresh.push(el);
                else if (!roles.current) roles.current = el;
            });
        } else if (fields.length === 2 && (!byValue || fields[0].value === fields[1].value)) {
            roles.fresh = fields.slice();
        } else {
            roles.current = fields[0];
            roles.fresh = fields.slice(1);
        }
        return roles;
    }
    // The password fields of a form, or of the page for a login sent without one, in document order;
    // a field the page now shows as text (typedinput.js) is one too. A field that is empty and not
    // shown is no field of the user's, and on the page as a whole an empty field belongs to another form.
    function quorlPasswordFields(scope) {
        var whole = !scope || scope === document;
        var list = whole ? document.querySelectorAll('input') : scope.elements || scope.querySelectorAll('input');
        var out = [];
        for (var i = 0; i < list.length; i++) {
            var el = list[i];
            if (el.tagName !== 'INPUT') continue;
            if (String(el.type).toLowerCase() !== 'password' && !quorlWasPassword(el))
                continue;
            if (!el.value && (whole || !el.getClientRects().length)) continue;
            out.push(el);
        }
        return out;
    }
    // The password a form reports: for a login its field's value; for a form that sets a new password
    // the new one, which its repeat must equal (else null), with the current field's value. Typed when
    // every field that holds the reported password is the user's own (typedinput.js).
    function quorlReportedPassword(fields) {
        var roles = quorlPasswordRoles(fields, true);
        var isTyped = function (el) {
            return !!window._fbIsTyped && window._fbIsTyped(el);
        };
        if (!roles.fresh.length) {
            if (!roles.current) return null;
            return { password: roles.current.value, current: '', change: false, typed: isTyped(roles.current) };
        }
        var value = roles.fresh[0].value;
        for (var i = 1; i < roles.fresh.length; i++)
            if (roles.fresh[i].value !== value) return null;
        return {
            password: value,
            current: roles.current ? roles.current.value : '',
            change: true,
            typed: roles.fresh.every(isTyped)
        };
    }
