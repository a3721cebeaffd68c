document.body.style.zoom=Math.max(0.3,parseFloat(document.body.style.zoom||1)-0.1).toString();
