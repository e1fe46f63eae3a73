// The page around the show: loading the program and its files, the start gesture, the frame
// loop on animation frames, the error box, the end, full screen and dropped files.
// The deterministic mode (?seed=N&shots=T1,T2,…) and the benchmark page hand their results
// to whoever drives the browser through window.tolvikShots and window.tolvikBench.
'use strict';

// The program reads each data file through a bounded reader that refuses a larger file with its
// own message. A dropped file is handed over up to one byte past that bound, so that the
// reader still decides (and says why) while a file of gigabytes is never read whole.
const DROP_BOUNDS = {'Efekty.dat': 64 * 1024 * 1024, 'Napisy.dat': 4 * 1024 * 1024, 'Aryx.s3m': 32 * 1024 * 1024};
function dropPart(file, target) {
  const bound = DROP_BOUNDS[target];
  return file.size > bound ? file.slice(0, bound + 1) : file;
}

(() => {
  if (typeof document === 'undefined') return;  // loaded by a test, not a page
  const params = new URLSearchParams(location.search);
  const number = (name) => {
    const v = params.get(name);
    return v !== null && /^\d{1,10}$/.test(v) && Number(v) <= 0xFFFFFFFF ? Number(v) : null;
  };
  const canvas = document.getElementById('canvas');
  const DATA_DIR = '/show/', FONT_DIR = '/fonts/';
  const DATA_FILES = ['Efekty.dat', 'Napisy.dat', 'Aryx.s3m'];

  const hooks = {};  // filled in by the show page
  const moduleSettings = {
    canvas,
    showErrorBox: (caption, text) => hooks.showErrorBox && hooks.showErrorBox(caption, text),
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
  };

  async function fetchInto(tolvik, url, path) {
    const response = await fetch(url);
    if (!response.ok) return false;
    tolvik.FS.writeFile(path, new Uint8Array(await response.arrayBuffer()));
    return true;
  }

  // The program, with the fonts and the data files in its file system. A missing data file
  // stays missing: the show treats it as the desktop program treats a missing file.
  async function load() {
    const tolvik = await createTolvik(moduleSettings);
    tolvik.FS.mkdirTree(DATA_DIR);
    tolvik.FS.mkdirTree(FONT_DIR);
    const fonts = tolvik.UTF8ToString(tolvik._web_font_files()).split('\n').filter(Boolean);
    await Promise.all([
      ...fonts.map((f) => fetchInto(tolvik, 'fonts/' + f, FONT_DIR + f)),
      ...DATA_FILES.map((f) => fetchInto(tolvik, f, DATA_DIR + f)),
    ]);
    return tolvik;
  }

  function withString(tolvik, text, use) {
    const size = tolvik.lengthBytesUTF8(text) + 1;
    const at = tolvik._malloc(size);
    tolvik.stringToUTF8(text, at, size);
    try { return use(at); } finally { tolvik._free(at); }
  }

  // ?seed=N&shots=T1,T2,…[&fps=F]: those show times on a virtual clock, as the desktop's
  // --capture DIR --seed N --shots T1,T2,… --fps F, each frame as PNG bytes in base64.
  function runShots(tolvik) {
    const seed = number('seed') ?? 1, fps = number('fps') ?? 60;
    const dir = '/shots';
    const code = withString(tolvik, params.get('shots'), (shots) =>
      withString(tolvik, dir, (directory) => tolvik._web_capture(seed, fps, shots, directory)));
    const frames = [];
    if (tolvik.FS.analyzePath(dir).exists) {
      for (const name of tolvik.FS.readdir(dir).filter((n) => n.endsWith('.png')).sort()) {
        const bytes = tolvik.FS.readFile(dir + '/' + name);
        let binary = '';
        for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
        frames.push({time: Number(name.slice(0, -4)), png: btoa(binary)});
      }
    }
    window.tolvikShots = {code, frames};
    document.getElementById('notice').textContent = `${frames.length} frames rendered`;
  }

  function showPage(tolvik) {
    const notice = document.getElementById('notice');
    const stage = document.getElementById('stage');
    const box = document.getElementById('box');
    // Beside the start notice only: once the show has begun it has been read.
    const caution = document.getElementById('caution');
    const seed = number('seed'), startMs = number('start') ?? 0;
    if (params.get('scale') === 'linear') canvas.classList.add('smooth');
    // waiting: for the start gesture; box: the error box is open; running; ended.
    let state = 'waiting';
    let boxOpen = false;

    const say = (text) => { notice.textContent = text; notice.hidden = !text; };

    function frame() {
      if (state !== 'running') return;
      if (tolvik._web_frame()) requestAnimationFrame(frame);
      else end();
    }
    function run() {
      state = 'running';
      requestAnimationFrame(frame);
    }
    function end() {
      state = 'ended';
      canvas.style.cursor = '';
      say('The end — press a key to watch again');
    }
    // Show time and music start together, on the viewer's gesture (browsers allow sound only then).
    function start() {
      say('');
      caution.hidden = true;
      if (tolvik.audioContext && tolvik.audioContext.state === 'suspended') tolvik.audioContext.resume();
      if (tolvik._web_start(seed !== null ? 1 : 0, seed ?? 0, startMs) !== 0) {
        state = 'ended';
        say('This browser cannot show the picture');
        return;
      }
      if (boxOpen) state = 'box';
      else run();
    }

    hooks.showErrorBox = (caption, text) => {
      document.getElementById('box-caption').textContent = caption;
      document.getElementById('box-text').textContent = text;
      boxOpen = true;
      box.showModal();
      document.getElementById('box-ok').focus();
    };
    // Keys pressed in the box are the box's (Enter is OK), not the show's.
    box.addEventListener('keydown', (e) => e.stopPropagation());
    box.addEventListener('close', () => {
      boxOpen = false;
      if (state !== 'box') return;
      tolvik._web_box_closed();
      run();
    });

    function toggleFullScreen() {
      if (document.fullscreenElement) document.exitFullscreen();
      else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
    }
    window.addEventListener('keydown', (e) => {
      if (e.key === 'F11') {
        e.preventDefault();
        toggleFullScreen();
        return;
      }
      if (e.repeat || e.ctrlKey || e.altKey || e.metaKey || boxOpen) return;
      if (state === 'waiting' || state === 'ended') {
        e.preventDefault();
        start();
      }
    });
    stage.addEventListener('click', () => {
      if (state === 'waiting' || state === 'ended') start();
    });
    stage.addEventListener('dblclick', toggleFullScreen);

    // For authors: a dropped timeline, credits file or module replaces the show's and the show
    // starts again with it (at once if it was running or over; else on the start gesture).
    const MODULE = /\.(s3m|mod|xm|it|mptm|stm|669|mtm|med|okt|far|ult|ptm|dbm|dmf|psm|amf|dsm|mdl|umx|mo3)$/i;
    function targetName(name) {
      if (/^efekty\.dat$/i.test(name)) return 'Efekty.dat';
      if (/^napisy\.dat$/i.test(name)) return 'Napisy.dat';
      if (MODULE.test(name)) return 'Aryx.s3m';
      return null;
    }
    stage.addEventListener('dragover', (e) => e.preventDefault());
    stage.addEventListener('drop', async (e) => {
      e.preventDefault();
      let replaced = 0;
      for (const file of e.dataTransfer ? e.dataTransfer.files : []) {
        const target = targetName(file.name);
        if (!target) {
          console.warn(`${file.name}: not a timeline, credits or module file; left alone`);
          continue;
        }
        tolvik.FS.writeFile(DATA_DIR + target, new Uint8Array(await dropPart(file, target).arrayBuffer()));
        ++replaced;
      }
      if (!replaced || state === 'waiting') return;
      tolvik._web_stop();
      if (boxOpen) {
        state = 'waiting';
        box.close();
      }
      start();
    });

    say('Click or press a key to start');
    caution.hidden = false;
  }

  function benchPage(tolvik) {
    const frames = number('frames') ?? 600;
    const runs = number('runs') ?? 3;
    const effects = [[1, 0], [2, 1], [2, 2], [3, 0], [4, 0], [5, 0], [6, 0], [7, 0], [8, 0],
                     [9, 0], [9, 1], [9, 2], [9, 3], [10, 0]];
    const table = document.getElementById('results');
    const results = {};
    const add = (name, json) => {
      const r = JSON.parse(json);
      results[name] = r;
      const row = table.insertRow();
      for (const v of [name, r.median_us, r.mean_us, r.p99_us, r.max_us, r.worst_us]) row.insertCell().textContent = v;
    };
    const jobs = effects.map(([k, p]) => () => add(`frame/${k}/${p}`, tolvik.UTF8ToString(tolvik._web_bench_effect(k, p, frames, runs))));
    jobs.push(() => add('present', tolvik.UTF8ToString(tolvik._web_bench_present(frames, runs))));
    // One job per task, so that the page can show the table growing.
    const next = () => {
      if (!jobs.length) {
        window.tolvikBench = {userAgent: navigator.userAgent, frames, runs, results};
        document.getElementById('state').textContent = 'Done.';
        return;
      }
      jobs.shift()();
      setTimeout(next, 0);
    };
    setTimeout(next, 0);
  }

  load().then((tolvik) => {
    if (document.body.dataset.page === 'bench') benchPage(tolvik);
    else if (params.get('shots') !== null) runShots(tolvik);
    else showPage(tolvik);
  }, (error) => {
    console.error('the show could not be loaded: ' + error);
    document.getElementById('notice').textContent = 'The show could not be loaded in this browser.';
  });
})();

if (typeof module === 'object') module.exports = {DROP_BOUNDS, dropPart};
