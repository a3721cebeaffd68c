document.execCommand("cut");
