document.body.style.zoom=(parseFloat(document.body.style.zoom||1)+0.1).toString();
