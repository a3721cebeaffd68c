// Plays again what the pause script paused.
(function () {
    function walk(doc) {
        try {
            doc.querySelectorAll('video,audio').forEach(function (m) {
                if (m._quorlWasPlaying) {
                    m._quorlWasPlaying = false;
                    var playing = m.play();
                    if (playing && playing.catch) playing.catch(function () {});
                }
            });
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
})();
