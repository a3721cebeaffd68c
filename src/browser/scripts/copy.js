document.execCommand("copy");
