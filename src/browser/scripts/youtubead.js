// Hides the video site's advertisements and skips its video ads. Isolated world.
(function () {
    'use strict';
    if (window._fbYTAdBlock) return;
    window._fbYTAdBlock = true;

    var hidden = ['.ytp-ad-overlay-container', '.ytp-ad-text-overlay', '.ytd-companion-slot-renderer',
        '.ytd-action-companion-ad-renderer', '.ytd-display-ad-renderer', '.ytd-promoted-sparkles-web-renderer',
        '.ytd-promoted-video-renderer', '.ytd-player-legacy-desktop-watch-ads-renderer',
        '.ytd-banner-promo-renderer', '.ytd-statement-banner-renderer', '.ytd-in-feed-ad-layout-renderer',
        '.ytd-ad-slot-renderer', '.ytp-ad-skip-button-modern', '.ytp-ad-survey-container',
        '.ytd-mealbar-promo-renderer'];
    var style = document.createElement('style');
    style.textContent = hidden.join(',') + '{display:none!important}';
    (document.head || document.documentElement).appendChild(style);

    var SKIP = '.ytp-ad-skip-button, .ytp-ad-skip-button-modern, .ytp-skip-ad-button, ' +
        'button.ytp-ad-skip-button-container, .ytp-ad-skip-button-slot button';
    function hasAdClass(el) {
        return !!el && !!el.classList &&
            (el.classList.contains('ad-showing') || el.classList.contains('ad-interrupting'));
    }
    function skipAd() {
        var player = document.querySelector('.html5-video-player');
        if (!player || !hasAdClass(player)) return;
        var video = document.querySelector('video');
        if (video && isFinite(video.duration) && video.duration > 0) {
            video.currentTime = video.duration;
            video.playbackRate = 16;
        }
        var skip = document.querySelector(SKIP);
        if (skip) skip.click();
        var close = document.querySelector('.ytp-ad-overlay-close-button');
        if (close) close.click();
    }
    setInterval(function () {
        try { skipAd(); } catch (e) {}
    }, 500);

    function watchPlayer(player) {
        new MutationObserver(function (changes) {
            for (var i = 0; i < changes.length; i++) {
                if (hasAdClass(changes[i].target)) {
                    try { skipAd(); } catch (e) {}
                    return;
                }
            }
        }).observe(player, { attributes: true, attributeFilter: ['class'] });
    }
    var player = document.querySelector('.html5-video-player');
    if (player) {
        watchPlayer(player);
    } else if (document.body) {
        var waiting = new MutationObserver(function () {
            var found = document.querySelector('.html5-video-player');
            if (!found) return;
            waiting.disconnect();
            watchPlayer(found);
            try { skipAd(); } catch (e) {}
        });
        waiting.observe(document.body, { childList: true, subtree: true });
    }
})();
