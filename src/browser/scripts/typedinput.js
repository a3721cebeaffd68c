// Tells whether an input's present value is the user's own: every edit of it made by the user's key,
// paste, drop or input method, or by our generator. Isolated world, from the creation of every
// main-frame document, so keys typed before our other scripts arrive count too. The record follows
// the element whatever its type becomes (a "show password" button makes it a text input).
//
// The engine marks the input event of a script's execCommand as trusted, so an input event proves
// nothing by itself. An edit counts only when it fits the user's act that came just before it on the
// same field: a trusted keydown of a printable key and its trusted textInput insert that character;
// Backspace and Delete (and their word forms) delete; a trusted paste or drop inserts its text; an
// input method's trusted textInput inserts its text (its composition, if any, is judged when it is
// committed). Page code cannot raise any of these as trusted events. Every other edit, trusted or not,
// makes the value untyped until the field is emptied.
(function () {
    'use strict';
    if (window._fbTypedReady) return;
    window._fbTypedReady = true;

    // Per element, the value the user's own edits left in it.
    var typed = window._fbPwTyped = window._fbPwTyped || new WeakMap();
    var wasPassword = new WeakSet();
    var ACT_MS = 1000;
    var act = null;        // the user's last act on a field, not yet used by an edit
    var before = null;     // the field and its value at the last beforeinput
    var composing = null;  // the field of a running composition, its value at the start and whether that was typed
    var DELETES = {
        deleteContentBackward: true, deleteContentForward: true,
        deleteWordBackward: true, deleteWordForward: true
    };

    function fieldOf(e) {
        var path = e.composedPath ? e.composedPath() : [];
        var el = path.length ? path[0] : e.target;
        return el && el.tagName === 'INPUT' ? el : null;
    }
    function notePassword(el) {
        if (el && String(el.type).toLowerCase() === 'password') wasPassword.add(el);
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
    // What a single-line input makes of pasted or dropped text.
    function singleLine(text) {
        return String(text || '').replace(/\r\n|\r|\n/g, ' ');
    }
    function untyped(el) {
        typed.delete(el);
        if (composing && composing.el === el) composing.own = false;
    }

    window._fbPasswordField = function (scope) {
        var list = (scope || document).querySelectorAll('input');
        for (var i = 0; i < list.length; i++) {
            if (String(list[i].type).toLowerCase() === 'password' || wasPassword.has(list[i])) return list[i];
        }
        return null;
    };
    window._fbWasPassword = function (el) {
        return !!el && wasPassword.has(el);
    };
    window._fbIsTyped = function (el) {
        return !!el && el.value !== '' && typed.get(el) === el.value;
    };

    window.addEventListener('focusin', function (e) {
        notePassword(fieldOf(e));
    }, true);
    window.addEventListener('keydown', function (e) {
        var el = fieldOf(e);
        if (!el || !e.isTrusted) return;
        notePassword(el);
        act = { kind: 'key', el: el, key: e.key, at: Date.now() };
    }, true);
    window.addEventListener('paste', function (e) {
        var el = fieldOf(e);
        if (!el || !e.isTrusted) return;
        var text = '';
        try { text = e.clipboardData.getData('text/plain'); } catch (err) {}
        act = { kind: 'paste', el: el, text: singleLine(text), at: Date.now() };
    }, true);
    window.addEventListener('drop', function (e) {
        var el = fieldOf(e);
        if (!el || !e.isTrusted) return;
        var text = '';
        try { text = e.dataTransfer.getData('text/plain'); } catch (err) {}
        act = { kind: 'drop', el: el, text: singleLine(text), at: Date.now() };
    }, true);
    window.addEventListener('textInput', function (e) {
        var el = fieldOf(e);
        if (!el || !e.isTrusted || typeof e.data !== 'string') return;
        if (freshAct(el, ['paste', 'drop'])) return;  // the paste's own text
        var key = freshAct(el, ['key']);
        if (key && printable(key.key) && key.key !== e.data) {
            act = null;  // not the text of the key just pressed
            return;
        }
        act = { kind: 'text', el: el, text: e.data, at: Date.now() };
    }, true);
    window.addEventListener('compositionstart', function (e) {
        var el = fieldOf(e);
        if (!el || !e.isTrusted) return;
        composing = { el: el, base: el.value, own: own(el, el.value) };
    }, true);
    window.addEventListener('compositionend', function (e) {
        var el = fieldOf(e);
        if (composing && composing.el === el) composing = null;
    }, true);
    window.addEventListener('beforeinput', function (e) {
        var el = fieldOf(e);
        if (el && e.isTrusted) before = { el: el, value: el.value };
    }, true);
    window.addEventListener('input', function (e) {
        var el = fieldOf(e);
        if (!el) return;
        var base = before && before.el === el ? before.value : null;
        before = null;
        var type = e.inputType || '';
        var inComposition = composing && composing.el === el;
        if (!e.isTrusted || base === null) {
            untyped(el);
            return;
        }
        var ok = false, used = true;
        if (type === 'insertText' || type === 'insertCompositionText') {
            var text = freshAct(el, ['text']);
            if (text && text.text === e.data) {
                ok = inComposition ? composing.own && oneEdit(composing.base, el.value, text.text)
                                   : own(el, base) && oneEdit(base, el.value, text.text);
                if (inComposition) composing = null;
            } else if (inComposition && e.isComposing && type === 'insertCompositionText') {
                // Text the input method shows while composing: judged when it is committed.
                typed.delete(el);
                return;
            }
        } else if (DELETES[type]) {
            var key = freshAct(el, ['key']);
            ok = !!key && (key.key === 'Backspace' || key.key === 'Delete') && own(el, base) &&
                oneEdit(base, el.value, '');
        } else if (type === 'insertFromPaste' || type === 'insertFromDrop') {
            var given = freshAct(el, [type === 'insertFromPaste' ? 'paste' : 'drop']);
            ok = !!given && own(el, base) && oneEdit(base, el.value, given.text);
        } else if (type === 'deleteByDrag') {
            ok = !!freshAct(el, ['drop']) && own(el, base) && oneEdit(base, el.value, '');
            used = false;  // the drop's insertion follows
        }
        if (used) act = null;
        if (ok) typed.set(el, el.value);
        else untyped(el);
    }, true);

    // A field the page switched from password to another type stays a password field for us.
    try {
        new MutationObserver(function (records) {
            records.forEach(function (r) {
                if (String(r.oldValue).toLowerCase() === 'password') wasPassword.add(r.target);
            });
        }).observe(document, { subtree: true, attributes: true, attributeFilter: ['type'], attributeOldValue: true });
    } catch (e) {
    }
})();
