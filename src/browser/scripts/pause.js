// Pauses every playing video and audio element, in reachable frames too, and marks it for resuming.
(function () {
    // quorl:prelude
    quorlForEachMedia(function (m) {
        if (!m.paused && !m.ended) {
            m._quorlWasPlaying = true;
            m.pause();
        }
    });
})();
