// The TV page: joins a game through the relay as a spectator and shows it live. On a browser TV
// it reads the game code from the remote (or ?code=); as the cast receiver (/tv/receiver) it
// takes the code, relay and view from the sender's "watch" and "view" messages instead.
'use strict';

(function () {
  const CODE_ALPHABET = 'ABCDEFGHJKMNPQRSTUVWXYZ23456789';
  const CODE_LENGTH = 6;
  const CAST_NAMESPACE = 'urn:x-cast:app.tessarine';
  const PROTOCOL_VERSION = 2;
  const PLAYER_COLORS = ['#4F46E5', '#DB2777', '#0D9488', '#D97706', '#0284C7', '#7C3AED', '#16A34A', '#DC2626'];
  // The dark palette of the app, since a TV room is usually dim.
  const PAL = {
    cell: '#26233A', block: '#07060C', letter: '#F2F0FA', number: '#A9A4C2', gridLine: '#4A4663',
    circle: '#8E8AA8', wordHighlight: '#2E4373', cursor: '#8A6A0A', wrong: '#F87171',
    revealed: '#7FA6FF', pencil: '#9E9AB8',
  };
  const S = 48; // scene units per square, as the app's grid draws them
  const JOIN_TIMEOUT_MS = 15000;
  const RETRY_DELAYS_MS = [2000, 4000, 8000, 15000, 30000];
  const BACK_TO_ENTRY_MS = 60000;
  const SVG_NS = 'http://www.w3.org/2000/svg';

  const $ = (id) => document.getElementById(id);
  const receiverMode = /\/receiver\/?$/.test(location.pathname);

  // ---- Text from peers ----

  // As the app cleans peers' and puzzles' texts: runs of white space become one space, control
  // and invisible characters go, and at most max characters (not UTF-16 units) stay.
  const WHITE = /^[\t\n\r \u00a0\u2000-\u200a\u3000]$/u;
  const INVISIBLE = /^[\u0000-\u001f\u007f-\u009f\u00ad\u061c\u200b-\u200f\u2028-\u202e\u2060-\u206f\ufeff\ufff0-\uffff\u{e0000}-\u{e007f}]$/u;
  function cleanText(value, max) {
    if (typeof value !== 'string') return '';
    const out = [];
    let pendingSpace = false;
    for (const ch of value) {
      if (out.length >= max) break;
      if (WHITE.test(ch)) {
        pendingSpace = out.length > 0;
        continue;
      }
      if (INVISIBLE.test(ch)) continue;
      if (pendingSpace) {
        if (out.length + 2 > max) break;
        out.push(' ');
      }
      out.push(ch);
      pendingSpace = false;
    }
    return out.join('').trim();
  }

  function formatTime(seconds) {
    const h = Math.floor(seconds / 3600);
    const m = Math.floor((seconds % 3600) / 60);
    const s = String(seconds % 60).padStart(2, '0');
    return h < 1 ? m + ':' + s : h + ':' + String(m).padStart(2, '0') + ':' + s;
  }

  function colorOf(index) {
    return PLAYER_COLORS[((index % 8) + 8) % 8];
  }

  // ---- The puzzle: an Across Lite file as the host sends it ----

  // UTF-8 when the bytes are valid UTF-8, else ISO 8859-1 byte for byte, as the app reads them.
  function decodeBytes(bytes) {
    try {
      return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    } catch (e) {
      let text = '';
      for (let i = 0; i < bytes.length; i += 4096) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 4096));
      return text;
    }
  }

  function parsePuz(bytes) {
    const magic = 'ACROSS&DOWN';
    if (bytes.length < 52) throw new Error('short');
    for (let i = 0; i < magic.length; ++i) {
      if (bytes[2 + i] !== magic.charCodeAt(i)) throw new Error('magic');
    }
    const width = bytes[0x2c];
    const height = bytes[0x2d];
    const n = width * height;
    if (!width || !height || width > 60 || height > 60 || bytes.length < 52 + 2 * n) throw new Error('size');
    const clueCount = bytes[0x2e] | (bytes[0x2f] << 8);
    const scrambled = ((bytes[0x32] | (bytes[0x33] << 8)) & 0x0004) !== 0;
    const solution = [];
    for (let i = 0; i < n; ++i) solution.push(String.fromCharCode(bytes[52 + i]).toUpperCase());

    let at = 52 + 2 * n;
    const nextString = () => {
      let end = at;
      while (end < bytes.length && bytes[end] !== 0) ++end;
      const text = decodeBytes(bytes.subarray(at, end));
      at = Math.min(end + 1, bytes.length);
      return text;
    };
    const title = cleanText(nextString(), 120);
    const author = cleanText(nextString(), 120);
    nextString(); // copyright
    const clueTexts = [];
    for (let i = 0; i < clueCount; ++i) clueTexts.push(cleanText(nextString(), 500));
    nextString(); // notes

    const circles = new Array(n).fill(false);
    let rebusGrid = null;
    const rebusTable = {};
    for (let section = 0; section < 32 && bytes.length - at >= 8; ++section) {
      const name = String.fromCharCode(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]);
      const length = bytes[at + 4] | (bytes[at + 5] << 8);
      if (at + 8 + length > bytes.length) break;
      const data = bytes.subarray(at + 8, at + 8 + length);
      if (name === 'GEXT' && length === n) {
        for (let i = 0; i < n; ++i) circles[i] = (data[i] & 0x80) !== 0;
      } else if (name === 'GRBS' && length === n) {
        rebusGrid = data;
      } else if (name === 'RTBL') {
        for (const piece of decodeBytes(data).split(';')) {
          const colon = piece.indexOf(':');
          if (colon <= 0) continue;
          const key = parseInt(piece.slice(0, colon).trim(), 10);
          const value = piece.slice(colon + 1).toUpperCase().replace(/[^A-Z0-9]/g, '').slice(0, 10);
          if (key >= 0 && key <= 255 && value) rebusTable[key] = value;
        }
      }
      at += 8 + length + 1;
    }

    const blocks = solution.map((c) => c === '.');
    const answers = solution.map((c, i) => {
      if (blocks[i]) return '';
      const k = rebusGrid ? rebusGrid[i] : 0;
      return k > 0 && rebusTable[k - 1] ? rebusTable[k - 1] : c;
    });

    // Numbering and the words: a word starts where the square before it is a block or the edge
    // and runs at least two squares.
    const numbers = new Array(n).fill(0);
    const wordOf = { across: new Array(n).fill(-1), down: new Array(n).fill(-1) };
    const words = [];
    let next = 1;
    let clueIndex = 0;
    for (let r = 0; r < height; ++r) {
      for (let c = 0; c < width; ++c) {
        const i = r * width + c;
        if (blocks[i]) continue;
        const across = (c === 0 || blocks[i - 1]) && c + 1 < width && !blocks[i + 1];
        const down = (r === 0 || blocks[i - width]) && r + 1 < height && !blocks[i + width];
        if (!across && !down) continue;
        numbers[i] = next;
        for (const dir of across && down ? ['across', 'down'] : across ? ['across'] : ['down']) {
          const step = dir === 'across' ? 1 : width;
          const cells = [];
          for (let k = i; k < n && !blocks[k] && (dir === 'down' || Math.floor(k / width) === r); k += step) cells.push(k);
          const word = { number: next, dir, cells, clue: clueTexts[clueIndex++] || '' };
          for (const k of cells) wordOf[dir][k] = words.length;
          words.push(word);
        }
        ++next;
      }
    }
    return { width, height, n, blocks, answers, numbers, circles, words, wordOf, title, author, scrambled };
  }

  function base64Bytes(text) {
    const raw = atob(text);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; ++i) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }

  // ---- What the page shows ----

  const state = {
    screen: 'loading',
    view: 'party',
    puz: null,
    fill: [],
    marks: [],
    pencil: [],
    players: [],
    assists: false,
    autocheck: false,
    elapsedBase: 0,
    clockStartedAt: 0,
    solvedAt: null,
    away: false,
    reconnecting: false,
  };

  function show(screen) {
    state.screen = screen;
    document.body.dataset.screen = screen;
    if (screen === 'entry') focusKey(keyFocus);
    if (screen === 'game') focusControl();
  }

  function setView(view) {
    if (view !== 'party' && view !== 'mirror') return;
    state.view = view;
    document.body.classList.toggle('mirror', view === 'mirror');
    $('grid').dataset.view = view;
    for (const button of document.querySelectorAll('.control[data-view]')) {
      button.classList.toggle('chosen', button.dataset.view === view);
    }
    try { localStorage.setItem('tessarine.tvView', view); } catch (e) { /* private mode */ }
    if (state.puz) render();
  }

  // ---- The grid ----

  let cellNodes = [];
  let cursorLayer = null;

  function svg(name, attrs, parent) {
    const node = document.createElementNS(SVG_NS, name);
    for (const key in attrs) node.setAttribute(key, attrs[key]);
    if (parent) parent.appendChild(node);
    return node;
  }

  function buildGrid() {
    const p = state.puz;
    const grid = $('grid');
    while (grid.firstChild) grid.removeChild(grid.firstChild);
    grid.setAttribute('viewBox', `-2 -2 ${p.width * S + 4} ${p.height * S + 4}`);
    grid.setAttribute('preserveAspectRatio', 'xMidYMid meet');
    cellNodes = [];
    const cells = svg('g', {}, grid);
    for (let i = 0; i < p.n; ++i) {
      const x = (i % p.width) * S;
      const y = Math.floor(i / p.width) * S;
      const g = svg('g', { 'data-i': i, transform: `translate(${x} ${y})` }, cells);
      const back = svg('rect', { width: S, height: S, fill: p.blocks[i] ? PAL.block : PAL.cell }, g);
      if (p.blocks[i]) {
        g.setAttribute('class', 'block');
        cellNodes.push(null);
        continue;
      }
      if (p.circles[i]) svg('circle', { cx: S / 2, cy: S / 2, r: 22.56, fill: 'none', stroke: PAL.circle, 'stroke-width': 1.2 }, g);
      if (p.numbers[i]) {
        const number = svg('text', { x: 3, y: 2, 'font-size': 13, 'font-weight': 600, fill: PAL.number, 'dominant-baseline': 'hanging', class: 'number' }, g);
        number.textContent = String(p.numbers[i]);
      }
      const letter = svg('text', { x: S / 2, y: 29.76, 'text-anchor': 'middle', 'dominant-baseline': 'central', class: 'letter' }, g);
      const strike = svg('line', { x1: 6, y1: S - 6, x2: S - 6, y2: 6, stroke: PAL.wrong, 'stroke-opacity': 0.75, 'stroke-width': 2, class: 'wrong', visibility: 'hidden' }, g);
      const flag = svg('path', { d: `M${S - 13.44} 0 H${S} V13.44 Z`, fill: PAL.revealed, class: 'revealed', visibility: 'hidden' }, g);
      cellNodes.push({ g, back, letter, strike, flag });
    }
    const lines = svg('g', { stroke: PAL.gridLine, 'stroke-width': 1 }, grid);
    for (let c = 1; c < p.width; ++c) svg('line', { x1: c * S, y1: 0, x2: c * S, y2: p.height * S }, lines);
    for (let r = 1; r < p.height; ++r) svg('line', { x1: 0, y1: r * S, x2: p.width * S, y2: r * S }, lines);
    cursorLayer = svg('g', { class: 'cursors' }, grid);
    svg('rect', { x: 0, y: 0, width: p.width * S, height: p.height * S, fill: 'none', stroke: PAL.block, 'stroke-width': 3 }, grid);
  }

  // a over b at the given opacity, as opaque hex.
  function blend(a, b, alpha) {
    const pa = [1, 3, 5].map((k) => parseInt(a.slice(k, k + 2), 16));
    const pb = [1, 3, 5].map((k) => parseInt(b.slice(k, k + 2), 16));
    return '#' + pa.map((v, k) => Math.round(v * alpha + pb[k] * (1 - alpha)).toString(16).padStart(2, '0')).join('');
  }

  function wordOfPlayer(player) {
    const p = state.puz;
    if (!p || player.cursor < 0 || player.cursor >= p.n || p.blocks[player.cursor]) return null;
    const dir = player.across ? 'across' : 'down';
    const index = p.wordOf[dir][player.cursor];
    return index >= 0 ? p.words[index] : null;
  }

  function render() {
    const p = state.puz;
    if (!p) return;
    const host = state.players.find((pl) => pl.host) || null;
    const mirror = state.view === 'mirror';
    // Backgrounds: in the party view everyone's word in their colour; in the mirror view the
    // host's word and cursor as on the host's own screen, the others tinted.
    const tint = new Map();
    const outlines = [];
    for (const player of state.players) {
      if (mirror && player === host) continue;
      const word = wordOfPlayer(player);
      const color = colorOf(player.color);
      if (word) for (const k of word.cells) tint.set(k, color);
      if (player.cursor >= 0 && player.cursor < p.n && !p.blocks[player.cursor]) outlines.push({ i: player.cursor, color });
    }
    const hostWord = mirror && host ? wordOfPlayer(host) : null;
    const hostCells = new Set(hostWord ? hostWord.cells : []);
    const hostCursor = mirror && host && host.cursor >= 0 && host.cursor < p.n ? host.cursor : -1;
    const pencil = new Set(state.pencil);

    for (let i = 0; i < p.n; ++i) {
      const node = cellNodes[i];
      if (!node) continue;
      let back = PAL.cell;
      if (i === hostCursor) back = PAL.cursor;
      else if (hostCells.has(i)) back = PAL.wordHighlight;
      else if (tint.has(i)) back = blend(tint.get(i), PAL.cell, 0.3);
      node.back.setAttribute('fill', back);

      const value = state.fill[i] || '';
      const mark = state.marks[i] || 0;
      const pencilled = pencil.has(i) && value !== '';
      node.letter.textContent = value;
      const size = value.length > 1 ? Math.max(9.6, 27.84 / (0.62 * value.length)) : 27.84;
      node.letter.setAttribute('font-size', size.toFixed(2));
      node.letter.setAttribute('font-weight', pencilled ? 400 : 600);
      node.letter.setAttribute('fill', mark === 1 ? PAL.wrong : mark === 2 ? PAL.revealed : pencilled ? PAL.pencil : PAL.letter);
      node.g.classList.toggle('pencil', pencilled);
      node.g.dataset.mark = String(mark);
      node.strike.setAttribute('visibility', mark === 1 ? 'visible' : 'hidden');
      node.flag.setAttribute('visibility', mark === 2 ? 'visible' : 'hidden');
    }

    while (cursorLayer.firstChild) cursorLayer.removeChild(cursorLayer.firstChild);
    for (const o of outlines) {
      if (o.i === hostCursor) continue;
      svg('rect', {
        x: (o.i % p.width) * S + 2, y: Math.floor(o.i / p.width) * S + 2, width: S - 4, height: S - 4,
        rx: 4, fill: 'none', stroke: o.color, 'stroke-width': 3, class: 'cursor', 'data-i': o.i,
      }, cursorLayer);
    }
    renderSide(host);
  }

  function clueLabel(word) {
    return word.number + (word.dir === 'across' ? ' Across' : ' Down');
  }

  function renderSide(host) {
    const list = $('players');
    while (list.firstChild) list.removeChild(list.firstChild);
    for (const player of state.players) {
      const item = document.createElement('li');
      item.className = 'player';
      item.dataset.id = player.id;
      const avatar = document.createElement('span');
      avatar.className = 'avatar';
      avatar.style.background = colorOf(player.color);
      avatar.textContent = (Array.from(player.name)[0] || '?').toUpperCase();
      const who = document.createElement('div');
      who.className = 'who';
      const name = document.createElement('div');
      name.className = 'name';
      name.textContent = player.name;
      if (player.host) {
        const tag = document.createElement('small');
        tag.textContent = 'host';
        name.appendChild(tag);
      }
      const clue = document.createElement('div');
      clue.className = 'clue';
      clue.style.color = colorOf(player.color);
      const word = wordOfPlayer(player);
      if (word) {
        const label = document.createElement('b');
        label.textContent = clueLabel(word);
        clue.appendChild(label);
        clue.appendChild(document.createTextNode(word.clue));
      }
      who.appendChild(name);
      who.appendChild(clue);
      item.appendChild(avatar);
      item.appendChild(who);
      list.appendChild(item);
    }
    const hostWord = host ? wordOfPlayer(host) : null;
    $('mirrorClue').style.setProperty('--player', host ? colorOf(host.color) : '');
    $('mirrorLabel').textContent = hostWord ? clueLabel(hostWord) : '';
    $('mirrorText').textContent = hostWord ? hostWord.clue : '';

    const chips = $('chips');
    while (chips.firstChild) chips.removeChild(chips.firstChild);
    if (state.autocheck) {
      const chip = document.createElement('span');
      chip.className = 'chip';
      chip.textContent = 'Autocheck on';
      chips.appendChild(chip);
    }
    const banner = $('banner');
    let text = '';
    banner.classList.remove('solved');
    if (state.solvedAt !== null) {
      text = 'Solved!';
      banner.classList.add('solved');
    } else if (state.reconnecting) {
      text = 'Lost the connection to the game. Reconnecting…';
    } else if (state.away) {
      text = 'The host’s connection dropped. Waiting for it to come back…';
    }
    banner.textContent = text;
    banner.classList.toggle('shown', text !== '');
  }

  // ---- The clock ----

  function elapsedNow() {
    const end = state.solvedAt !== null ? state.solvedAt : Date.now();
    return state.elapsedBase + Math.max(0, Math.floor((end - state.clockStartedAt) / 1000));
  }

  function tick() {
    if (state.screen === 'game') $('clock').textContent = formatTime(elapsedNow());
  }
  setInterval(tick, 1000);

  function checkSolved() {
    const p = state.puz;
    if (!p || p.scrambled || state.solvedAt !== null) return;
    for (let i = 0; i < p.n; ++i) {
      if (p.blocks[i]) continue;
      const value = state.fill[i] || '';
      const answer = p.answers[i];
      // A rebus square may be solved with the answer's first letter alone.
      if (value !== answer && !(answer.length > 1 && value === answer[0])) return;
    }
    state.solvedAt = Date.now();
    document.body.classList.add('solved');
    tick();
    scheduleRender();
  }

  // ---- Session messages ----

  const SQUARE_VALUE = /^[A-Z0-9]{0,10}$/;

  function squareValue(value) {
    if (typeof value !== 'string' || value.length > 10) return null;
    const upper = value.toUpperCase();
    return SQUARE_VALUE.test(upper) ? upper : null;
  }

  function isInt(value, min, max) {
    return Number.isInteger(value) && value >= min && value <= max;
  }

  function readSquares(message) {
    const p = state.puz;
    const fill = message.fill;
    const marks = Array.isArray(message.marks) ? message.marks : [];
    state.fill = [];
    state.marks = [];
    for (let i = 0; i < p.n; ++i) {
      const value = p.blocks[i] ? '' : squareValue(fill[i]);
      state.fill.push(value === null ? '' : value);
      state.marks.push(isInt(marks[i], 0, 2) ? marks[i] : 0);
    }
    state.pencil = (Array.isArray(message.pencil) ? message.pencil : []).filter((k) => isInt(k, 0, p.n - 1));
  }

  function readPlayers(list) {
    const players = [];
    for (const entry of list.slice(0, 16)) {
      if (!entry || typeof entry !== 'object' || typeof entry.id !== 'string') continue;
      if (entry.id !== 'host' && !/^[a-z0-9]{1,16}$/.test(entry.id)) continue;
      players.push({
        id: entry.id,
        name: cleanText(entry.name, 24) || 'Player',
        color: isInt(entry.color, 0, 7) ? entry.color : 0,
        host: entry.host === true,
        cursor: isInt(entry.cursor, -1, 1048576) ? entry.cursor : -1,
        across: typeof entry.across === 'boolean' ? entry.across : true,
      });
    }
    return players;
  }

  function onWelcome(message) {
    let puz;
    try {
      if (typeof message.id !== 'string' || typeof message.puz !== 'string' || !Array.isArray(message.fill) || !Array.isArray(message.players)) throw new Error('shape');
      puz = parsePuz(base64Bytes(message.puz));
    } catch (e) {
      return failJoin('The host sent a game Tessarine couldn’t read.');
    }
    const samePuzzle = state.puz && state.puzBase64 === message.puz;
    state.puz = puz;
    state.puzBase64 = message.puz;
    readSquares(message);
    state.players = readPlayers(message.players);
    state.assists = message.assists === true;
    state.autocheck = message.autocheck === true;
    state.elapsedBase = isInt(message.elapsed, 0, 31536000) ? message.elapsed : 0;
    state.clockStartedAt = Date.now();
    if (!samePuzzle) {
      state.solvedAt = null;
      document.body.classList.remove('solved');
    }
    state.away = false;
    state.reconnecting = false;
    clearTimeout(joinTimer);
    clearTimeout(retryTimer);
    welcomed = true;
    retries = 0;
    lastRefusal = '';
    $('puzzleTitle').textContent = puz.title || 'Untitled';
    $('puzzleAuthor').textContent = puz.author;
    document.title = (puz.title || 'Untitled') + ' · Tessarine';
    buildGrid();
    render();
    show('game');
    tick();
    checkSolved();
  }

  function onEdit(message) {
    const p = state.puz;
    if (!p || !isInt(message.i, 0, p.n - 1) || !isInt(message.m, 0, 2)) return;
    const value = squareValue(message.v);
    if (value === null || p.blocks[message.i]) return;
    state.fill[message.i] = value;
    state.marks[message.i] = message.m;
    const pencilled = message.p === true && value !== '';
    state.pencil = state.pencil.filter((k) => k !== message.i);
    if (pencilled) state.pencil.push(message.i);
    scheduleRender();
    checkSolved();
  }

  function onPresence(message) {
    const p = state.puz;
    if (!p || typeof message.id !== 'string' || !isInt(message.cursor, -1, p.n - 1)) return;
    const player = state.players.find((pl) => pl.id === message.id);
    if (!player) return;
    player.cursor = message.cursor;
    player.across = typeof message.across === 'boolean' ? message.across : true;
    scheduleRender();
  }

  let renderPending = false;
  function scheduleRender() {
    if (renderPending) return;
    renderPending = true;
    requestAnimationFrame(() => {
      renderPending = false;
      render();
    });
  }

  function onMessage(message) {
    switch (message.t) {
      case 'welcome': return onWelcome(message);
      case 'refused': {
        const reason = cleanText(message.reason, 200) || 'The host turned you away.';
        // Coming back to a running game, a refusal may be the relay waiting for the host to
        // return: try again while the tries last.
        if (welcomed || state.reconnecting) {
          closeSocket();
          lastRefusal = reason;
          return retryLater();
        }
        return failJoin(reason);
      }
      case 'edit': return onEdit(message);
      case 'presence': return onPresence(message);
      case 'players':
        if (Array.isArray(message.players) && state.puz) {
          state.players = readPlayers(message.players);
          scheduleRender();
        }
        return;
      case 'settings':
        state.assists = message.assists === true;
        state.autocheck = message.autocheck === true;
        return scheduleRender();
      case 'sync':
        // As the app's joiners do: a sync without a whole grid is not one.
        if (!state.puz || !Array.isArray(message.fill) || !Array.isArray(message.marks) ||
            message.fill.length !== state.puz.n || message.marks.length !== state.puz.n) return;
        readSquares(message);
        if (Array.isArray(message.players)) state.players = readPlayers(message.players);
        state.away = false;
        scheduleRender();
        return checkSolved();
      case 'away':
        state.away = true;
        return scheduleRender();
      case 'back':
        state.away = false;
        return scheduleRender();
      case 'end':
        return endGame(cleanText(message.reason, 160) || 'The host ended the game.');
      default:
        return undefined;
    }
  }

  // ---- The connection ----

  // Each join gets a new number; events of an older socket are ignored.
  let generation = 0;
  let socket = null;
  let watching = null; // { relay, code }
  let welcomed = false;
  let joinTimer = null;
  let retryTimer = null;
  let retries = 0;
  let backTimer = null;
  let lastRefusal = '';

  function clearTimers() {
    clearTimeout(joinTimer);
    clearTimeout(retryTimer);
    clearTimeout(backTimer);
    joinTimer = retryTimer = backTimer = null;
  }

  function closeSocket() {
    ++generation;
    if (socket) {
      try { socket.close(); } catch (e) { /* already closed */ }
    }
    socket = null;
  }

  function watch(relay, code) {
    clearTimers();
    closeSocket();
    watching = { relay, code };
    welcomed = false;
    retries = 0;
    lastRefusal = '';
    state.puz = null;
    state.solvedAt = null;
    state.away = false;
    state.reconnecting = false;
    document.body.classList.remove('solved');
    $('joiningText').textContent = 'Joining the game…';
    show('joining');
    connect();
  }

  function connect() {
    const mine = ++generation;
    let ws;
    try {
      ws = new WebSocket(watching.relay + '/join/' + encodeURIComponent(watching.code));
    } catch (e) {
      return failJoin('Could not reach the Tessarine server. Check the TV’s internet connection.');
    }
    socket = ws;
    let opened = false;
    clearTimeout(joinTimer);
    joinTimer = setTimeout(() => {
      if (mine !== generation) return;
      if (state.reconnecting) {
        closeSocket();
        return retryLater();
      }
      failJoin('The game did not answer. Check the code and try again.');
    }, JOIN_TIMEOUT_MS);
    ws.onopen = () => {
      if (mine !== generation) return;
      opened = true;
      ws.send(JSON.stringify({ t: 'hello', v: PROTOCOL_VERSION, name: 'TV', color: 0, code: watching.code, spectator: true }));
    };
    ws.onmessage = (event) => {
      if (mine !== generation || typeof event.data !== 'string') return;
      let message;
      try { message = JSON.parse(event.data); } catch (e) { return; }
      if (!message || typeof message !== 'object' || Array.isArray(message)) return;
      onMessage(message);
    };
    ws.onclose = () => {
      if (mine !== generation) return;
      socket = null;
      clearTimeout(joinTimer);
      if (state.screen === 'ended') return;
      // A game that was running gets a few tries to come back; a first join reports at once.
      if (welcomed) return retryLater();
      failJoin(opened ? 'The host closed the connection.' : 'Could not reach the Tessarine server. Check the TV’s internet connection.');
    };
  }

  function retryLater() {
    if (retries >= RETRY_DELAYS_MS.length) return endGame(lastRefusal || 'Lost the connection to the game.');
    state.reconnecting = true;
    scheduleRender();
    clearTimeout(retryTimer);
    retryTimer = setTimeout(connect, RETRY_DELAYS_MS[retries++]);
  }

  // A refusal or failure: on a reconnect the game is over for this screen; on a first join
  // the code entry (or, for a receiver, the waiting screen) shows why.
  function failJoin(reason) {
    clearTimers();
    closeSocket();
    if (welcomed || state.reconnecting) return endGame(reason);
    const tried = watching ? watching.code : '';
    watching = null;
    if (receiverMode) {
      $('joiningText').textContent = reason;
      show('joining');
      document.body.classList.add('failed');
      return;
    }
    // The code stays, so OK on Watch tries it again and the delete key mends it.
    enterCode(tried.length === CODE_LENGTH ? tried : '');
    $('entryError').textContent = reason;
  }

  function endGame(reason) {
    clearTimers();
    closeSocket();
    watching = null;
    welcomed = false;
    state.reconnecting = false;
    $('endReason').textContent = reason;
    $('endSolved').textContent = state.solvedAt !== null ? 'Solved in ' + formatTime(elapsedNow()) + '.' : '';
    $('endHint').textContent = receiverMode ? '' : 'Press OK to watch another game.';
    show('ended');
    if (!receiverMode) backTimer = setTimeout(() => enterCode(''), BACK_TO_ENTRY_MS);
  }

  function pageRelay() {
    return (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host;
  }

  // ---- Code entry ----

  let code = '';
  let keyFocus = 0;
  const keyButtons = [];

  function buildKeys() {
    const keys = $('keys');
    const labels = CODE_ALPHABET.split('');
    labels.push('⌫');
    labels.forEach((label, index) => {
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'key';
      button.textContent = label;
      if (label === '⌫') {
        button.setAttribute('aria-label', 'Delete');
        button.dataset.key = 'delete';
      } else {
        button.dataset.key = label;
      }
      button.addEventListener('click', () => { keyFocus = index; pressKey(button.dataset.key); });
      keys.appendChild(button);
      keyButtons.push(button);
    });
    const go = document.createElement('button');
    go.type = 'button';
    go.className = 'key go wide';
    go.textContent = 'Watch';
    go.dataset.key = 'go';
    go.style.gridColumn = '3 / span 4';
    go.addEventListener('click', () => { keyFocus = keyButtons.length - 1; pressKey('go'); });
    keys.appendChild(go);
    keyButtons.push(go);
    for (let i = 0; i < CODE_LENGTH; ++i) {
      const slot = document.createElement('div');
      slot.className = 'slot';
      $('codeSlots').appendChild(slot);
    }
  }

  function showCode() {
    const slots = $('codeSlots').children;
    for (let i = 0; i < slots.length; ++i) {
      slots[i].textContent = code[i] || '';
      slots[i].classList.toggle('next', i === code.length);
    }
    $('codeSlots').dataset.code = code;
    const last = keyButtons.length - 1;
    keyButtons[last].disabled = code.length !== CODE_LENGTH;
    // A disabled button loses the focus; the delete key next to it takes it.
    if (keyButtons[last].disabled && keyFocus === last && state.screen === 'entry') focusKey(last - 1);
  }

  function enterCode(text) {
    clearTimers();
    code = text;
    $('entryError').textContent = '';
    keyFocus = code.length === CODE_LENGTH ? keyButtons.length - 1 : 0;
    showCode();
    if (location.search) history.replaceState(null, '', location.pathname);
    show('entry');
  }

  function pressKey(key) {
    if (key === 'delete') {
      code = code.slice(0, -1);
    } else if (key === 'go') {
      if (code.length === CODE_LENGTH) return watch(pageRelay(), code);
    } else if (code.length < CODE_LENGTH && CODE_ALPHABET.includes(key)) {
      code += key;
      $('entryError').textContent = '';
      if (code.length === CODE_LENGTH) {
        showCode();
        return watch(pageRelay(), code);
      }
    }
    showCode();
  }

  function focusKey(index) {
    keyFocus = Math.max(0, Math.min(keyButtons.length - 1, index));
    if (keyButtons[keyFocus]) keyButtons[keyFocus].focus();
  }

  // The key grid is 8 wide; the Watch button sits under the last row.
  function moveKeyFocus(dx, dy) {
    const columns = 8;
    const last = keyButtons.length - 1;
    const letters = last; // index of the Watch button = number of letter keys
    if (keyFocus === last) {
      if (dy < 0) focusKey(letters - 4);
      return;
    }
    const row = Math.floor(keyFocus / columns);
    const column = keyFocus % columns;
    if (dx) {
      const nextColumn = column + dx;
      if (nextColumn >= 0 && nextColumn < columns) focusKey(row * columns + nextColumn);
      return;
    }
    const target = (row + dy) * columns + column;
    // Watch takes the focus only while it can be pressed.
    if (dy > 0 && target >= letters) {
      if (!keyButtons[last].disabled) focusKey(last);
    } else if (target >= 0) {
      focusKey(target);
    }
  }

  // ---- Keys ----

  const controlButtons = () => Array.from(document.querySelectorAll('#controls .control'));

  function focusControl() {
    if (receiverMode) return;
    const chosen = document.querySelector(`#controls [data-view="${state.view}"]`);
    if (chosen) chosen.focus();
  }

  function onKey(event) {
    const key = event.key;
    const isOk = key === 'Enter' || key === ' ' || event.keyCode === 23;
    const isBack = key === 'Backspace' || key === 'Escape' || key === 'GoBack' || key === 'BrowserBack';
    if (state.screen === 'entry') {
      if (key === 'ArrowLeft') moveKeyFocus(-1, 0);
      else if (key === 'ArrowRight') moveKeyFocus(1, 0);
      else if (key === 'ArrowUp') moveKeyFocus(0, -1);
      else if (key === 'ArrowDown') moveKeyFocus(0, 1);
      else if (isOk) pressKey(keyButtons[keyFocus].dataset.key);
      else if (isBack) {
        if (!code && key !== 'Backspace') return; // let the TV's back leave the page
        pressKey('delete');
      } else if (key.length === 1 && CODE_ALPHABET.includes(key.toUpperCase())) pressKey(key.toUpperCase());
      else return;
      event.preventDefault();
      return;
    }
    if (state.screen === 'ended' && !receiverMode) {
      if (isOk || isBack) {
        enterCode('');
        event.preventDefault();
      }
      return;
    }
    if (state.screen === 'game' && !receiverMode) {
      const buttons = controlButtons();
      const at = buttons.indexOf(document.activeElement);
      if (key === 'ArrowLeft' || key === 'ArrowRight') {
        const step = key === 'ArrowLeft' ? -1 : 1;
        const next = at < 0 ? 0 : Math.max(0, Math.min(buttons.length - 1, at + step));
        buttons[next].focus();
      } else if (isOk) {
        (at < 0 ? buttons[0] : buttons[at]).click();
      } else if (key === 'ArrowUp' || key === 'ArrowDown') {
        if (at < 0) focusControl();
      } else {
        return;
      }
      event.preventDefault();
    }
  }

  // ---- Receiver mode ----

  function onCastMessage(data) {
    let message = data;
    if (typeof data === 'string') {
      try { message = JSON.parse(data); } catch (e) { return; }
    }
    if (!message || typeof message !== 'object') return;
    if (message.t === 'view') return setView(message.view);
    if (message.t !== 'watch') return;
    const relay = typeof message.relay === 'string' ? message.relay.replace(/\/+$/, '') : '';
    const watchCode = typeof message.code === 'string' ? message.code.toUpperCase().replace(/[^A-Z0-9]/g, '') : '';
    if (!/^wss?:\/\/[^\s/?#]+(\/[^\s?#]*)?$/.test(relay) || !watchCode || watchCode.length > 16) return;
    setView(message.view);
    document.body.classList.remove('failed');
    // The sender repeats "watch" when its session changes; the same game goes on undisturbed.
    if (watching && watching.relay === relay && watching.code === watchCode && socket) return;
    watch(relay, watchCode);
  }

  function startReceiver() {
    document.body.classList.add('receiver');
    show('waiting');
    const framework = window.cast && window.cast.framework;
    if (!framework) return;
    const context = framework.CastReceiverContext.getInstance();
    context.addCustomMessageListener(CAST_NAMESPACE, (event) => onCastMessage(event.data));
    const options = new framework.CastReceiverOptions();
    options.disableIdleTimeout = true;
    options.customNamespaces = { [CAST_NAMESPACE]: framework.system.MessageType.JSON };
    context.start(options);
  }

  // ---- Start ----

  function start() {
    buildKeys();
    let saved = null;
    try { saved = localStorage.getItem('tessarine.tvView'); } catch (e) { /* private mode */ }
    const params = new URLSearchParams(location.search);
    setView(params.get('view') || saved || 'party');
    for (const button of document.querySelectorAll('.control[data-view]')) {
      button.addEventListener('click', () => setView(button.dataset.view));
    }
    $('leave').addEventListener('click', () => {
      closeSocket();
      clearTimers();
      watching = null;
      enterCode('');
    });
    document.addEventListener('keydown', onKey);
    if (receiverMode) {
      // The cast platform's receiver library is loaded only on a cast device, which serves it
      // from its own firmware; elsewhere the page waits for a stand-in or does nothing.
      if (!window.cast && /CrKey/.test(navigator.userAgent)) {
        const script = document.createElement('script');
        script.src = 'https://www.gstatic.com/cast/sdk/libs/caf_receiver/v3/cast_receiver_framework.js';
        script.onload = startReceiver;
        script.onerror = startReceiver;
        document.head.appendChild(script);
        show('waiting');
        return;
      }
      return startReceiver();
    }
    const given = (params.get('code') || '').toUpperCase().replace(/[^A-Z0-9]/g, '');
    if (given.length === CODE_LENGTH && [...given].every((c) => CODE_ALPHABET.includes(c))) {
      code = given;
      showCode();
      return watch(pageRelay(), given);
    }
    enterCode('');
  }

  start();
})();
