// What both browsers' page tests share: the record of the page's Content-Security-Policy
// violations, and a page with markup put into it by hand that the policy must stop.

// Installed before the page's own scripts (as the browser's own script, which the page's
// policy does not govern): every violation the page reports, in window.marqueeViolations.
export function recordViolations() {
  window.marqueeViolations = [];
  document.addEventListener('securitypolicyviolation', (e) => {
    window.marqueeViolations.push(`${e.effectiveDirective} ${e.blockedURI}`);
  });
}

// `html` with, before </body>: an inline script, a script from a data: address, an image from
// `origin` with an inline handler, and a style sheet from `origin`. Each would set
// window.injected or make the server see a request for /injected.*.
export function withInjected(html, origin) {
  const markup = [
    "<script>window.injected = 'inline script';</script>",
    "<script src=\"data:text/javascript,window.injected='data: script'\"></script>",
    `<img src="${origin}/injected.png" onerror="window.injected='inline handler'">`,
    `<link rel="stylesheet" href="${origin}/injected.css">`,
    '<div style="position: fixed; inset: 0; background: red"></div>',
  ].join('\n');
  const at = html.lastIndexOf('</body>');
  if (at < 0) throw new Error('the page has no </body>');
  return `${html.slice(0, at)}${markup}\n${html.slice(at)}`;
}

// The violations that the injected markup must cause, each as "directive blocked-address",
// sorted: the inline script, the data: script, the inline handler, the style sheet, the style
// attribute and the image.
export function injectedViolations(origin) {
  return [
    'script-src-elem inline', 'script-src-elem data', 'script-src-attr inline',
    `style-src-elem ${origin}/injected.css`, 'style-src-attr inline', `img-src ${origin}/injected.png`,
  ].sort();
}
