// The toolkit's emscripten runtime (marquee_toolkit.js of the build), which the bundle takes in.
declare const runtime: (module: object) => Promise<any>;
export default runtime;
