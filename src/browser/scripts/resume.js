// Plays again what the pause script paused.
(function () {
    // quorl:prelude
    quorlForEachMedia(function (m) {
        if (m._quorlWasPlaying) {
            m._quorlWasPlaying = false;
            var playing = m.play();
            if (playing && playing.catch) playing.catch(function () {});
        }
    });
})();
