// Tells whether an input's present value is the user's own: every edit of it made by the user's key,
// paste, drop or input method while it was a password field, or by our generator. Isolated world, from
// the creation of every main-frame document, so keys typed before our other scripts arrive count too.
//
// The engine marks the input event of a script's execCommand as trusted, so an input event proves
// nothing by itself. An edit counts only when it fits the user's act that came just before it on the
// same field: a trusted keydown of a printable key and its trusted textInput insert that character;
// Backspace and Delete (and their word forms) delete; a trusted paste or drop inserts its text; an
// input method's trusted textInput inserts its text (its composition, if any, is judged when it is
// committed). Page code cannot raise any of these as trusted events. An edit that keeps nothing of the
// value before it (the value is then exactly the text the user's act inserted, or empty) makes the value
// the user's own whatever it was; any other edit counts only on top of a value that was the user's own.
// Every other edit, trusted or not, makes the value untyped until the user's edits replace all of it.
//
// A field is a password field for typing while its type is password, or while the site shows it as
// text because the user clicked another element (its "show password" button) when it was one. A field
// the page switches by itself (at load, on focus, on a key) takes no typed edits while it is not of
// type password: text typed into a search box that the page later makes a password field is not the
// user's password.
//
// Space is also judged here: the window lets it count as the user's input only when it activates a
// control (a button, a submit or reset input, a checkbox, a radio), never when it is typed into a field.
(function () {
    'use strict';
    if (window._fbTypedReady) return;
    window._fbTypedReady = true;

    // Per element, the value the user's own edits left in it.
    var typed = window._fbPwTyped = window._fbPwTyped || new WeakMap();
    var wasPassword = new WeakSet();
    var shownByUser = new WeakSet();  // password fields the site shows as text after the user's click
    var ACT_MS = 1000;
    var act = null;        // the user's last act on a field, not yet used by an edit
    var press = null;      // the element of the user's last pointer press or click; a key ends it
    var before = null;     // the field at the last beforeinput: its value, selection and kind then
    var composing = null;  // the field of a running composition, its value and selection at the start
    var DELETES = {
        deleteContentBackward: true, deleteContentForward: true,
        deleteWordBackward: true, deleteWordForward: true
    };
    var ACTIVATED_BY_SPACE = { submit: true, reset: true, button: true, image: true, checkbox: true, radio: true };

    function target(e) {
        var path = e.composedPath ? e.composedPath() : [];
        return path.length ? path[0] : e.target;
    }
    function fieldOf(e) {
        var el = target(e);
        return el && el.tagName === 'INPUT' ? el : null;
    }
    function isPasswordType(el) {
        return String(el.type).toLowerCase() === 'password';
    }
    function notePassword(el) {
        if (el && isPasswordType(el)) wasPassword.add(el);
    }
    // Whether an edit of this field now may count toward a typed password.
    function passwordNow(el) {
        return isPasswordType(el) || shownByUser.has(el);
    }
    // The same at the user's act, and at the key that led to it: our listeners run before the page's,
    // so a type the page sets when the key arrives does not count.
    function passwordAtAct(el) {
        var key = freshAct(el, ['key']);
        return passwordNow(el) && (!key || key.password);
    }
    function own(el, value) {
        return value === '' || typed.get(el) === value;
    }
    function printable(key) {
        return typeof key === 'string' && Array.from(key).length === 1;
    }
    function freshAct(el, kinds) {
        return act && act.el === el && kinds.indexOf(act.kind) >= 0 && Date.now() - act.at <= ACT_MS ? act : null;
    }
    function wholeSelected(el) {
        if (el.value === '') return true;
        try {
            return el.selectionStart === 0 && el.selectionEnd === el.value.length;
        } catch (e) {
            return false;
        }
    }
    // AFTER holds nothing of the value before an edit that inserted TEXT: it is that text, or empty, or,
    // when the edit replaced the whole value, the part of the text a length limit let in.
    function keepsNothing(after, text, whole) {
        return after === '' || after === text || (whole && text.substr(0, after.length) === after);
    }
    // AFTER is BASE with one range replaced by a prefix of TEXT (a field's length limit can cut it).
    // What AFTER shares with BASE at either end is measured once, so a keystroke in a long field costs
    // one walk along it.
    function oneEdit(base, after, text) {
        var most = Math.min(base.length, after.length), head = 0, back = 0;
        while (head < most && after.charCodeAt(head) === base.charCodeAt(head)) head++;
        while (back < most &&
               after.charCodeAt(after.length - 1 - back) === base.charCodeAt(base.length - 1 - back)) back++;
        for (var n = Math.min(text.length, after.length); n >= 0; n--) {
            var rest = after.length - n;
            if (rest > base.length) break;
            // The inserted range starts at i: BASE's first i and last rest - i characters around it.
            for (var i = Math.max(0, rest - back), last = Math.min(rest, head); i <= last; i++)
                if (after.substr(i, n) === text.substr(0, n)) return true;
        }
        return false;
    }
    // The user's edit inserted TEXT into FROM (the field's value, selection and record before it).
    function insertion(el, from, text) {
        return keepsNothing(el.value, text, from.whole) || (from.own && oneEdit(from.base, el.value, text));
    }
    // What a single-line input makes of pasted or dropped text.
    function singleLine(text) {
        return String(text || '').replace(/\r\n|\r|\n/g, ' ');
    }
    function untyped(el) {
        typed.delete(el);
        if (composing && composing.el === el) composing.own = false;
    }
    // The user's press was on another element than the field (a label of the field is the field).
    function pressedElsewhere(el) {
        if (!press || Date.now() - press.at > ACT_MS) return false;
        var t = press.el;
        if (!t || t === el || (t.contains && t.contains(el))) return false;
        var labels = el.labels || [];
        for (var i = 0; i < labels.length; i++) {
            if (labels[i] === t || labels[i].contains(t)) return false;
        }
        return true;
    }
    function activatedBySpace(el) {
        if (!el || el.isContentEditable || el.disabled) return false;
        if (el.tagName === 'BUTTON') return true;
        return el.tagName === 'INPUT' && ACTIVATED_BY_SPACE[String(el.type).toLowerCase()] === true;
    }

    window._fbWasPassword = function (el) {
        return !!el && wasPassword.has(el);
    };
    window._fbIsTyped = function (el) {
        return !!el && el.value !== '' && typed.get(el) === el.value;
    };

    ['pointerdown', 'mousedown', 'click'].forEach(function (kind) {
        window.addEventListener(kind, function (e) {
            if (e.isTrusted) press = { el: target(e), at: Date.now() };
        }, true);
    });
    window.addEventListener('focusin', function (e) {
        notePassword(fieldOf(e));
    }, true);
    window.addEventListener('keydown', function (e) {
        if (!e.isTrusted) return;
        press = null;
        if (e.key === ' ' && !e.ctrlKey && !e.altKey && !e.metaKey && activatedBySpace(target(e))) {
            try {
                window.chrome.webview.postMessage(JSON.stringify({ type: 'activate' }));
            } catch (err) {
            }
        }
        var el = fieldOf(e);
        if (!el) return;
        notePassword(el);
        // A key with Ctrl (not AltGr, which some systems give as Ctrl+Alt) is a command, not text.
        act = { kind: 'key', el: el, key: e.key, command: (e.ctrlKey || e.metaKey) && !e.altKey,
                password: passwordNow(el), at: Date.now() };
    }, true);
    window.addEventListener('paste', function (e) {
        var el = fieldOf(e);
        if (!el || !e.isTrusted) return;
        var text = '';
        try { text = e.clipboardData.getData('text/plain'); } catch (err) {}
        act = { kind: 'paste', el: el, text: singleLine(text), password: passwordAtAct(el), at: Date.now() };
    }, true);
    window.addEventListener('drop', function (e) {
        var el = fieldOf(e);
        if (!el || !e.isTrusted) return;
        var text = '';
        try { text = e.dataTransfer.getData('text/plain'); } catch (err) {}
        act = { kind: 'drop', el: el, text: singleLine(text), password: passwordAtAct(el), at: Date.now() };
    }, true);
    window.addEventListener('textInput', function (e) {
        var el = fieldOf(e);
        if (!el || !e.isTrusted || typeof e.data !== 'string') return;
        if (freshAct(el, ['paste', 'drop'])) return;  // the paste's own text
        var key = freshAct(el, ['key']);
        if (key && !key.command && printable(key.key) && key.key !== e.data) {
            act = null;  // not the text of the key just pressed
            return;
        }
        act = { kind: 'text', el: el, text: e.data, password: passwordAtAct(el), at: Date.now() };
    }, true);
    window.addEventListener('compositionstart', function (e) {
        var el = fieldOf(e);
        if (!el || !e.isTrusted) return;
        composing = { el: el, base: el.value, own: own(el, el.value), whole: wholeSelected(el),
                      password: passwordAtAct(el) };
    }, true);
    window.addEventListener('compositionend', function (e) {
        var el = fieldOf(e);
        if (composing && composing.el === el) composing = null;
    }, true);
    window.addEventListener('beforeinput', function (e) {
        var el = fieldOf(e);
        if (el && e.isTrusted) {
            before = { el: el, base: el.value, own: own(el, el.value), whole: wholeSelected(el),
                       password: passwordNow(el) };
        }
    }, true);
    window.addEventListener('input', function (e) {
        var el = fieldOf(e);
        if (!el) return;
        var from = before && before.el === el ? before : null;
        before = null;
        var type = e.inputType || '';
        var inComposition = composing && composing.el === el;
        if (!e.isTrusted || !from || !from.password || !passwordNow(el)) {
            untyped(el);
            return;
        }
        var ok = false, used = true;
        if (type === 'insertText' || type === 'insertCompositionText') {
            var text = freshAct(el, ['text']);
            if (text && text.text === e.data) {
                ok = text.password && (!inComposition || composing.password) &&
                    insertion(el, inComposition ? composing : from, text.text);
                if (inComposition) composing = null;
            } else if (inComposition && e.isComposing && type === 'insertCompositionText') {
                // Text the input method shows while composing: judged when it is committed.
                typed.delete(el);
                return;
            }
        } else if (DELETES[type]) {
            var key = freshAct(el, ['key']);
            ok = !!key && key.password && (key.key === 'Backspace' || key.key === 'Delete') &&
                (el.value === '' || (from.own && oneEdit(from.base, el.value, '')));
        } else if (type === 'insertFromPaste' || type === 'insertFromDrop') {
            var given = freshAct(el, [type === 'insertFromPaste' ? 'paste' : 'drop']);
            ok = !!given && given.password && insertion(el, from, given.text);
        } else if (type === 'deleteByDrag') {
            var dropped = freshAct(el, ['drop']);
            ok = !!dropped && dropped.password && (el.value === '' || (from.own && oneEdit(from.base, el.value, '')));
            used = false;  // the drop's insertion follows
        }
        if (used) act = null;
        if (ok) typed.set(el, el.value);
        else untyped(el);
    }, true);

    // The type each record of a field changed to: the next record's old value, or the present one.
    function newTypes(records) {
        var next = new Map(), out = new Array(records.length);
        for (var i = records.length - 1; i >= 0; i--) {
            var el = records[i].target;
            out[i] = next.has(el) ? next.get(el) : el.getAttribute('type');
            next.set(el, records[i].oldValue);
        }
        return out;
    }
    // A field switched from password to another type stays a password field for finding the login. It
    // takes typed edits only when the user's click on another element showed it; shown by the page
    // alone, what it holds is no longer the user's (a page that shows a password field as text between
    // the keys it takes gains nothing).
    try {
        new MutationObserver(function (records) {
            var types = newTypes(records);
            records.forEach(function (r, i) {
                var el = r.target;
                var was = String(r.oldValue).toLowerCase() === 'password';
                var is = String(types[i]).toLowerCase() === 'password';
                if (was) wasPassword.add(el);
                if (was && !is && pressedElsewhere(el)) {
                    shownByUser.add(el);
                } else {
                    shownByUser.delete(el);
                    if (was && !is) untyped(el);
                }
            });
        }).observe(document, { subtree: true, attributes: true, attributeFilter: ['type'], attributeOldValue: true });
    } catch (e) {
    }
})();
