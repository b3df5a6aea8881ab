// The page's first script: unpacks what the page carries (carried.js) and runs the studio's
// own script, one of those parts, from a blob address ('strict-dynamic' in the policy lets a
// script that runs start another). The studio's script finds the parts in `marqueeCarried`.
import { unpack } from './carried.js';

unpack(/** @type {HTMLElement} */ (document.getElementById('carried'))).then((parts) => {
  const studio = parts.get('studio');
  if (!studio) throw new Error('the page holds no studio script');
  /** @type {any} */ (globalThis).marqueeCarried = parts;
  const script = document.createElement('script');
  script.src = URL.createObjectURL(new Blob([studio], { type: 'text/javascript' }));
  script.onload = () => URL.revokeObjectURL(script.src);
  document.body.append(script);
}).catch((e) => {
  console.error(e);
  const notice = document.getElementById('notice');
  if (notice) notice.textContent = `The studio cannot start: ${e instanceof Error ? e.message : e}`;
});
