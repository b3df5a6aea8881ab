// The picture panel: the project's picture as the intro shows it (imported and reduced) with
// its 256-entry palette, the entries that the intro keeps out of the picture or uses for the
// text, cycles and masks (as it starts, and as the scroll text's first pass sets them) marked. A click on a pixel or a dragged rectangle (mouse or touch)
// lists the entries used there as `marquee check --palette` lists them (the toolkit's own
// listing, through the Worker), and "Keep in front of the text" adds the rectangle to
// scroller.mask_regions. An entry pointed at in the palette or the listing shows where the
// picture uses it.

/** @typedef {import('../toolkit.mjs').Picture} Picture */
/** @typedef {import('../toolkit.mjs').Region} Region */
/** @typedef {import('../toolkit.mjs').RegionEntries} RegionEntries */

// How the panel names what the intro does with an entry (the toolkit's use names).
/** @type {Record<string, string>} */
const useWords = {
  reserved: 'kept out of the picture (picture.reserve)',
  set: 'set by [[picture.colours]] or [Pc]',
  text: 'a text colour (the colour map, [Tc], [Ti], [Tg])',
  cycle: 'cycled ([[cycle]], [Cc] ... [Cl])',
  mask: 'a mask colour (masks, [Tm])',
};
/** @type {Record<string, string>} */
const legendWords = { reserved: 'reserved', set: 'set by hand', text: 'text', cycle: 'cycled', mask: 'masks' };

/** @param {string} tag @param {string} [className] @param {string} [text] */
function element(tag, className, text) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

/** A DAC colour (0..63 a component) as CSS. @param {Uint8Array} palette @param {number} entry */
const css = (palette, entry) => {
  const [r, g, b] = [0, 1, 2].map((k) => Math.round(palette[entry * 3 + k] * 255 / 63));
  return `rgb(${r}, ${g}, ${b})`;
};

/**
 * @param {{ parent: HTMLElement,
 *           call: (op: string, args?: object) => Promise<any>,
 *           onKeep: (region: Region) => void }} options
 *   `call` asks the toolkit's Worker; `onKeep` adds a region to scroller.mask_regions.
 */
export function createPicturePanel({ parent, call, onKeep }) {
  const head = element('h2', '', 'Picture');
  head.append(element('span', 'hint', 'click or drag: the entries used there'));
  const box = element('div', 'picture-box');
  const canvas = /** @type {HTMLCanvasElement} */ (element('canvas'));
  canvas.width = 320;
  canvas.height = 200;
  canvas.id = 'picture-canvas';
  const mark = element('div', 'picture-mark');
  mark.hidden = true;
  box.append(canvas, mark);
  const palette = element('div', 'palette');
  palette.id = 'palette';
  const legend = element('div', 'palette-legend');
  const listing = element('div', 'region');
  listing.id = 'region';
  const title = element('div', 'region-title', 'No region chosen.');
  const entries = element('ol', 'region-entries');
  entries.id = 'region-entries';
  const lines = element('pre', 'region-lines');
  const keep = /** @type {HTMLButtonElement} */ (element('button', '', 'Keep in front of the text'));
  keep.id = 'keep-in-front';
  keep.disabled = true;
  keep.title = 'Adds the region to scroller.mask_regions in intro.toml: its most used entries become mask colours (Ctrl-Z in the editor takes it back)';
  const masks = element('div', 'region-masks');
  listing.append(title, keep, masks, entries, lines);
  parent.replaceChildren(head, box, palette, legend, listing);

  /** @type {Picture | null} */
  let picture = null;
  /** @type {Region | null} */
  let region = null;
  /** @type {RegionEntries | null} */
  let listed = null;
  const cells = Array.from({ length: 256 }, (_, entry) => {
    const c = element('span', 'entry');
    c.dataset.entry = String(entry);
    return c;
  });
  palette.append(...cells);

  /** The names of the uses of entry `e`. @param {number} e */
  const usesOf = (e) => (picture ? picture.useNames.filter((_, bit) => picture && picture.uses[e] & (1 << bit)) : []);

  /** The picture; with `only`, its other entries' pixels dimmed. @param {number} [only] */
  function drawPicture(only) {
    if (!picture) return;
    const ctx = /** @type {CanvasRenderingContext2D} */ (canvas.getContext('2d'));
    const image = ctx.createImageData(320, 200);
    const rgb = new Uint8Array(256 * 3);
    for (let i = 0; i < 768; i++) rgb[i] = Math.round(picture.palette[i] * 255 / 63);
    for (let i = 0; i < 64000; i++) {
      const e = picture.pixels[i] * 3;
      const dim = only !== undefined && picture.pixels[i] !== only ? 5 : 1;
      image.data[i * 4] = rgb[e] / dim;
      image.data[i * 4 + 1] = rgb[e + 1] / dim;
      image.data[i * 4 + 2] = rgb[e + 2] / dim;
      image.data[i * 4 + 3] = 255;
    }
    ctx.putImageData(image, 0, 0);
  }

  function drawPalette() {
    if (!picture) return;
    const p = picture;
    const count = Object.fromEntries(p.useNames.map((n) => [n, 0]));
    for (const [e, c] of cells.entries()) {
      const uses = usesOf(e);
      for (const u of uses) count[u]++;
      c.className = ['entry', ...uses, ...(uses.includes('reserved') || uses.includes('set') ? ['kept'] : [])].join(' ');
      c.style.background = css(p.palette, e);
      c.title = `entry ${e}: colour ${p.palette[e * 3]},${p.palette[e * 3 + 1]},${p.palette[e * 3 + 2]} (of 63)` +
        (uses.length ? `; ${uses.map((u) => useWords[u] ?? u).join(', ')}` : '');
    }
    legend.replaceChildren(...p.useNames.filter((n) => count[n]).map((n) => {
      const b = element('button', `legend-${n}`, `${legendWords[n] ?? n} ${count[n]}`);
      b.title = `Show the entries ${useWords[n] ?? n}`;
      b.setAttribute('aria-pressed', String(palette.dataset.show === n));
      b.onclick = () => {
        palette.dataset.show = palette.dataset.show === n ? '' : n;
        drawPalette();
        drawListing();
      };
      return b;
    }));
    const m = cells.flatMap((_, e) => (usesOf(e).includes('mask') ? [e] : []));
    masks.textContent = `Mask colours now: ${m.length ? m.join(', ') : 'none'}.`;
  }

  function drawListing() {
    for (const c of cells) c.classList.remove('in-region');
    if (!picture || !region || !listed) {
      title.textContent = 'No region chosen.';
      entries.replaceChildren();
      lines.textContent = '';
      keep.disabled = true;
      return;
    }
    const p = picture;
    title.textContent = listed.lines[0];
    entries.replaceChildren(...listed.entries.map((u, i) => {
      cells[u.entry].classList.add('in-region');
      const li = element('li');
      li.dataset.entry = String(u.entry);
      const swatch = element('span', 'swatch');
      swatch.style.background = css(p.palette, u.entry);
      const uses = usesOf(u.entry);
      li.append(swatch, element('span', 'text', listed ? listed.lines[i + 1].trim() : ''));
      if (uses.length) li.append(element('span', 'uses', uses.map((n) => legendWords[n] ?? n).join(', ')));
      return li;
    }));
    lines.textContent = listed.lines.slice(-2).join('\n');
    keep.disabled = false;
  }

  /** Where the rectangle of `region` sits over the picture, in shares of the box. */
  function drawMark() {
    mark.hidden = !region;
    if (!region) return;
    mark.style.left = `${region.x / 3.2}%`;
    mark.style.top = `${region.y / 2}%`;
    mark.style.width = `${region.width / 3.2}%`;
    mark.style.height = `${region.height / 2}%`;
  }

  let asked = 0;
  async function list() {
    const ask = ++asked;
    if (!region) {
      listed = null;
      drawListing();
      return;
    }
    try {
      const r = await call('region', { region });
      if (ask !== asked) return;
      listed = r;
    } catch (e) {
      if (ask !== asked) return;
      listed = null;
      title.textContent = e instanceof Error ? e.message : String(e);
    }
    drawListing();
  }

  // Pointer (mouse, pen or touch) to picture pixel, inside the picture.
  /** @param {PointerEvent} e */
  const pixel = (e) => {
    const r = canvas.getBoundingClientRect();
    const x = Math.min(319, Math.max(0, Math.floor((e.clientX - r.left) / r.width * 320)));
    const y = Math.min(199, Math.max(0, Math.floor((e.clientY - r.top) / r.height * 200)));
    return { x, y };
  };
  /** @type {{ x: number, y: number } | null} */
  let from = null;
  /** @param {{ x: number, y: number }} a @param {{ x: number, y: number }} b @returns {Region} */
  const span = (a, b) => ({ x: Math.min(a.x, b.x), y: Math.min(a.y, b.y),
                            width: Math.abs(a.x - b.x) + 1, height: Math.abs(a.y - b.y) + 1 });
  box.addEventListener('pointerdown', (e) => {
    if (!picture || e.button > 0) return;
    e.preventDefault();
    box.setPointerCapture(e.pointerId);
    from = pixel(e);
    region = span(from, from);
    drawMark();
  });
  box.addEventListener('pointermove', (e) => {
    if (!from) return;
    region = span(from, pixel(e));
    drawMark();
  });
  const end = (/** @type {PointerEvent} */ e) => {
    if (!from) return;
    region = span(from, pixel(e));
    from = null;
    drawMark();
    list();
  };
  box.addEventListener('pointerup', end);
  box.addEventListener('pointercancel', () => { from = null; });

  keep.onclick = () => { if (region) onKeep(region); };

  // An entry pointed at, in the palette or the listing, shows where the picture uses it; a
  // click or a tap keeps it shown (a touch screen has no pointer to hold over it) until the
  // next.
  /** @type {number | undefined} */
  let lit;
  /** @type {number | undefined} */
  let pinned;
  /** @param {number | undefined} entry */
  const light = (entry) => {
    if (entry === lit) return;
    lit = entry;
    drawPicture(entry);
  };
  /** @param {Event} e */
  const entryAt = (e) => {
    const at = /** @type {HTMLElement} */ (e.target).closest('[data-entry]');
    return at instanceof HTMLElement ? Number(at.dataset.entry) : undefined;
  };
  for (const list of [palette, entries]) {
    list.addEventListener('pointerover', (e) => light(entryAt(e) ?? pinned));
    list.addEventListener('pointerleave', () => light(pinned));
    list.addEventListener('click', (e) => {
      const entry = entryAt(e);
      pinned = entry === pinned ? undefined : entry;
      light(pinned);
    });
  }

  return {
    /** The picture of the last project without errors, from the Worker; the region listed again. */
    async refresh() {
      const p = await call('picture');
      if (!p) return;
      picture = p;
      drawPicture(lit);
      drawPalette();
      await list();
    },
    /** Chooses `r` as a click or drag does (tests). @param {Region} r */
    choose(r) {
      region = r;
      drawMark();
      return list();
    },
    /** What the panel lists: the title, the rows' texts, the marked entries by use. */
    shown() {
      return {
        title: title.textContent,
        rows: [...entries.children].map((li) => li.querySelector('.text')?.textContent ?? ''),
        lines: lines.textContent,
        marked: Object.fromEntries((picture?.useNames ?? []).map((n) => [n, cells.flatMap((c, e) => (c.classList.contains(n) ? [e] : []))])),
        region,
        lit: lit ?? null,
      };
    },
  };
}
