// The program's own context menu and keys: right clicks on inputs, video frames and selections, a
// double click for full screen, and the window's keys pressed inside the page. Isolated world.
(function () {
    'use strict';
    if (window._fbCtxReady) return;
    window._fbCtxReady = true;
    window._fbCtxEl = null;

    var videoFrame = /(youtube\.com|youtube-nocookie\.com|youtu\.be)\//i;
    function post(message) {
        window.chrome.webview.postMessage(JSON.stringify(message));
    }

    document.addEventListener('contextmenu', function (e) {
        if (!e.isTrusted) return;
        var t = e.target;
        var tag = t && t.tagName ? t.tagName : '';
        var isInput = tag === 'INPUT' || tag === 'TEXTAREA';
        var videoUrl = '';
        if (tag === 'IFRAME' && videoFrame.test(t.src || '')) videoUrl = t.src;
        var selection = window.getSelection();
        var hasSelection = !!selection && selection.toString() !== '';
        if (!isInput && !videoUrl && !hasSelection) return;
        e.preventDefault();
        e.stopPropagation();
        window._fbCtxEl = isInput ? t : null;
        post({
            type: 'contextmenu',
            isInput: isInput,
            isPassword: isInput && String(t.type || '').toLowerCase() === 'password',
            videoUrl: videoUrl,
            hasSelection: hasSelection
        });
    }, true);

    document.addEventListener('dblclick', function (e) {
        if (!e.isTrusted) return;
        var t = e.target;
        var tag = t && t.tagName ? t.tagName : '';
        if (tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || (t && t.isContentEditable)) return;
        var selection = window.getSelection();
        if (selection) selection.removeAllRanges();
        post({ type: 'key', key: 'fullscreen' });
    });

    document.addEventListener('keydown', function (e) {
        if (!e.isTrusted) return;
        // Each key with no other modifier than its own (Shift may be part of typing a character);
        // every other combination is the page's.
        var key = null, ctrl = e.ctrlKey && !e.altKey && !e.metaKey;
        if (!e.ctrlKey && !e.altKey && !e.shiftKey && !e.metaKey) {
            if (e.key === 'Escape') key = 'escape';
            else if (e.key === 'F11') key = 'fullscreen';
            else if (e.key === 'F5') key = 'refresh';
        } else if (e.altKey && !e.ctrlKey && !e.shiftKey && !e.metaKey) {
            if (e.key === 'ArrowLeft') key = 'back';
            else if (e.key === 'ArrowRight') key = 'forward';
        } else if (ctrl && (e.key === '+' || e.key === '=')) key = 'zoomin';
        else if (ctrl && e.key === '-') key = 'zoomout';
        else if (ctrl && !e.shiftKey && e.key === 'l') key = 'focusurl';
        if (!key) return;
        e.preventDefault();
        post({ type: 'key', key: key });
    }, true);
})();
