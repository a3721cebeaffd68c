// Gives the input the context menu was opened on the focus; the window then pastes into it.
(function () {
    if (window._fbCtxEl) window._fbCtxEl.focus();
})();
