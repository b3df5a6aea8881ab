// pako's deflate half (lib/deflate.js), which the toolkit imports alone so that a page bundles
// no inflater it does not use; its types are those of the whole package's.
declare module 'pako/lib/deflate.js' {
  export { deflate } from 'pako';
}
