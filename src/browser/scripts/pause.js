// Pauses every playing video and audio element, in reachable frames too, and marks it for resuming.
(function () {
    function walk(doc) {
        try {
            doc.querySelectorAll('video,audio').forEach(function (m) {
                if (!m.paused && !m.ended) {
                    m._quorlWasPlaying = true;
                    m.pause();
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
