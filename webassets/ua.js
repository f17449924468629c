// Browser detection for the result pages: records whether the browser offers
// what the navigation tree needs (the DOM and, optionally, session storage).
var uaInfo = (function () {
  var info = {
    agent: (typeof navigator !== 'undefined' && navigator.userAgent) ? navigator.userAgent : '',
    dom: !!(typeof document !== 'undefined' && document.getElementById && document.createElement),
    storage: false
  };
  try {
    info.storage = !!window.sessionStorage;
  } catch (e) {
    info.storage = false; // file pages may be denied storage
  }
  return info;
})();
