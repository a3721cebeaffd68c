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
