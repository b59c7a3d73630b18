// What the play screen and the match overlays show, derived from the state and the match road.
import { formatClock, modeLabel, parseTime, signed, timeAgo, avatarUrl, grouped, capacity } from '../format.js';
import { sitePicture } from '../links.js';
import { modeById, modeOfQueue } from '../tables.js';
import { t } from '../translate.js';
import { latencyValue, regionList } from '../regions.js';
import { count, list, text as textOf } from '../reply.js';
import { noteRows } from '../notes.js';
import { STEPS, timeline, stepState, elapsed, barFraction, overallPercent } from '../timeline.js';
import {
  acceptPercent, timeLeft, seconds, urgent, votePercent, seats, acceptedCount, effectiveVote,
  adjustedCount, voteStatus, candidates, hasFog, VOTE_MS,
} from '../match-rules.js';
import { sides, cardOrder, factionPicture, rating } from '../result.js';
import { s, w } from './state.svelte.js';
import { art, mapName, needsUpdate, regionLabel } from './core.svelte.js';
import { view } from './view.svelte.js';
import { REJOIN_FALLBACK_MS } from './match.svelte.js';

const obj = (v) => (v && typeof v === 'object' ? v : {});

const HERO = '/assets/hero-cavern.webp';
// "RANKED" or "CASUAL", the names of the two modes.
const kind = (ranked) => t(ranked ? 'mode.ranked' : 'mode.casual');
// A faction's name; one the table does not know shows as sent.
const factionName = (f) => {
  const key = `faction.${f.toLowerCase()}`;
  const name = t(key);
  return name === key ? f.toUpperCase() : name;
};

// A map's backdrop: its picture when the map is known and has one, else the cavern.
export function matchPicture(folder) {
  const pic = art(folder);
  return pic.startsWith('data:') ? HERO : pic;
}

export function playButton() {
  const row = modeById(s.mode);
  const rankedOn = view.rankedOn;
  const punish = obj(s.status?.punishment).type;
  const blocked = Boolean(s.down || punish === 'ban' || punish === 'queue_ban');
  const pending = needsUpdate() && !s.info?.required;
  let label = t('play.play');
  let sub = `${row.name} · ${s.region ? String(s.region).toUpperCase() : '—'}`;
  let grey = false;
  if (row.id === 'ranked' && s.player?.rankedUnlocked !== true) sub = t('play.rankedLocked');
  if (s.info?.required) {
    label = t('play.update');
    sub = t('play.restartToUpdate');
  }
  if (blocked) {
    sub = s.down ? t('common.serversOffline') : t('play.cantQueue');
    grey = true;
  } else if (pending) {
    sub = t('play.restartToUpdate');
    grey = true;
  }
  if (view.ingame || (view.m && !s.crash)) {
    label = t('play.inMatch');
    sub = t('play.finishGame');
    grey = true;
  } else if (s.solo) {
    label = t('play.soloOpen');
    sub = t('play.closeSolo');
    grey = true;
  }
  const disabled = blocked || pending || Boolean(view.m) || (row.id === 'ranked' && !rankedOn);
  return { label, sub, grey, disabled, hidden: view.inQueue };
}

function modeCards() {
  const locked = view.inQueue || Boolean(view.m);
  return [modeById('ranked'), modeById('casual')].map((row) => {
    const unavailable = row.id === 'ranked' && !view.rankedOn;
    const selected = s.mode === row.id;
    const disabled = locked || unavailable;
    return {
      id: row.id,
      name: row.name,
      sub: unavailable ? t('mode.soon') : row.sub,
      selected,
      disabled,
      lit: selected,
      dim: disabled && !selected,
    };
  });
}

function latency(code) {
  const ms = latencyValue(s.pings, code);
  return { text: `${ms === null ? '—' : ms} ${t('common.ms')}`, ms };
}

function regionPicker() {
  const locked = view.inQueue || Boolean(view.m);
  const rows = regionList(s.regions)
    .map((r) => ({
      code: r.code,
      name: textOf(r.name, r.code),
      players: typeof r.players === 'number' ? t('home.regionPlayers', { n: grouped(r.players) }) : '',
      latency: latency(r.code),
      selected: r.code === s.region,
    }));
  return {
    code: s.region ? String(s.region).toUpperCase() : '—',
    latency: latency(s.region),
    locked,
    open: s.regionOpen && !locked,
    rows,
  };
}

function rankBar() {
  const stats = s.down ? null : s.stats;
  const online = count(stats?.online);
  const queued = count(stats?.inQueue);
  const inLobby = Boolean(s.status?.lobby);
  const open = s.down || inLobby
    ? 0
    : list(s.lobbyList).filter((l) => l?.public && Number(l.players) < Number(capacity(l))).length;
  const P = obj(s.player);
  const rankedOn = view.rankedOn;
  return {
    rank: rankedOn && textOf(P.rank) ? textOf(P.rank).toUpperCase() : t('home.unranked'),
    line: rankedOn ? t('home.rankRp', { rp: grouped(P.points) }) : t('home.ladderSoon'),
    online: !stats || online === null
      ? t('home.playersOnlineUnknown')
      : t(online === 1 ? 'home.playerOnline' : 'home.playersOnline', { n: grouped(online) }),
    inQueue: !stats || queued === null
      ? t('queue.inQueueUnknown')
      : t('queue.inQueue', { n: queued }),
    lobbies: open === 0 ? '' : t(open === 1 ? 'home.openLobby' : 'home.openLobbies', { n: open }),
  };
}

// The rows, their ages included, are built once per list: an age shown stays as it was
// computed until the news list is replaced.
function notes() {
  if (w.notesFor !== s.news) {
    w.notesFor = s.news;
    w.notesCache = noteRows(s.news).map((row) => ({ ...row, age: timeAgo(row.date, s.now) }));
  }
  return w.notesCache;
}

function queueClock() {
  if (!view.inQueue) return '';
  const since = parseTime(view.q?.since);
  return formatClock(since === null ? 0 : s.now - since);
}

// One derived value each: the clock moves only what shows a time.
const playMain = $derived.by(playButton);
const playModes = $derived.by(modeCards);
const playRegion = $derived.by(regionPicker);
const playRank = $derived.by(rankBar);
const noteList = $derived.by(notes);
const playClock = $derived.by(queueClock);
const freePlayOff = $derived(Boolean(s.solo || s.gameRunning || view.inQueue || view.m));

export const playView = {
  get button() { return playMain; },
  get modes() { return playModes; },
  get region() { return playRegion; },
  get rank() { return playRank; },
  get notes() { return noteList; },
  get queueClock() { return playClock; },
  get freePlayDisabled() { return freePlayOff; },
};

// The match line of the overlays and the in-game view.
export function matchDescription(m = view.m, offer = s.status?.offer) {
  if (m) {
    return `${kind(m.ranked)} ${modeLabel(m.mode)} · ${regionLabel(m.region).toUpperCase()} · ${mapName(m.map).toUpperCase()}`;
  }
  if (!offer) return '';
  const row = modeOfQueue(offer.queue);
  const mode = offer.mode ? modeLabel(offer.mode) : row.sub.split(' · ')[0];
  return `${row.name} ${mode} · ${regionLabel(offer.region).toUpperCase()}`;
}

function foundOverlay() {
  const offer = s.status?.offer;
  if (s.screen !== 'app' || !offer || offer.phase === 'vote') return null;
  const n = seats(offer);
  const accepted = acceptedCount(offer);
  const left = timeLeft(offer.expiresAt, s.now, w.skew);
  return {
    description: matchDescription(),
    pips: Array.from({ length: n }, (_, i) => i < accepted),
    acceptedLine: t('found.accepted', { n: accepted, total: n }),
    percent: acceptPercent(left),
    seconds: `${seconds(left)}S`,
    urgent: urgent(left),
    accepted: Boolean(offer.accepted),
  };
}

function picture(image, folder) {
  if (typeof image === 'string' && image !== '') {
    const url = /^https?:/i.test(image) ? image : `${s.info?.website ?? ''}${image}`;
    return sitePicture(s.info?.website, url) ?? art(folder);
  }
  return art(folder);
}

function voteOverlay() {
  const offer = s.status?.offer;
  if (s.screen !== 'app' || !offer || offer.phase !== 'vote') return null;
  const local = s.myVote;
  const mine = effectiveVote(offer, local);
  const left = offer.voteEndsAt ? timeLeft(offer.voteEndsAt, s.now, w.skew) : 0;
  const span = w.voteFor === offer.id && w.voteSpan ? w.voteSpan : VOTE_MS;
  const count = (n) => (n === 0 ? '' : String(n));
  const maps = candidates(offer).map((c) => ({
    folder: c.folder,
    name: (textOf(c.name) || mapName(c.folder)).toUpperCase(),
    image: picture(c.image, c.folder),
    chosen: mine.map === c.folder,
    count: count(adjustedCount(obj(offer.mapVotes)[c.folder], 'map', c.folder, offer, local)),
  }));
  const fogVotes = obj(offer.fogVotes);
  const fog = hasFog(offer)
    ? [
        { value: true, name: t('vote.fogOn'), hint: t('vote.fogOnHint'), server: fogVotes.on },
        { value: false, name: t('vote.fogOff'), hint: t('vote.fogOffHint'), server: fogVotes.off },
      ].map((o) => ({ ...o, chosen: mine.fog === o.value, count: count(adjustedCount(o.server, 'fog', o.value, offer, local)) }))
    : null;
  const st = voteStatus(offer, local);
  const wait = { others: 'vote.waitingOthers', mapFog: 'vote.pickMapFog', map: 'vote.pickMap' }[st.wait];
  return {
    offer,
    kicker: t('vote.kicker', { match: matchDescription() }),
    seconds: `${seconds(left)}S`,
    urgent: urgent(left),
    percent: votePercent(left, span),
    maps,
    fog,
    status: `${t('vote.voted', { n: st.voted, total: st.total })} · ${t(wait)}`,
  };
}

function teams(m) {
  const players = list(m.players);
  const mine = players.find((p) => p?.name === view.name) ?? players[0];
  const team = mine?.team;
  const head = (p) => ({
    name: textOf(p?.name),
    head: avatarUrl(textOf(p?.name), 36),
    me: p?.name === view.name,
  });
  return {
    ours: players.filter((p) => p?.team === team).map(head),
    theirs: players.filter((p) => p?.team !== team).map(head),
  };
}

function stepRows(m, run, tl) {
  const now = s.now;
  const prog = s.progress && s.progress.stage !== 'done' ? s.progress : null;
  const text = {
    lock: (st) => ({
      label: run?.rejoin ? t('start.rejoining') : t('start.locked'),
      detail: st === 'done'
        ? run?.rejoin ? t('start.slotOpen') : t('start.allAccepted', { n: list(m.players).length })
        : t('start.confirming'),
      right: '',
    }),
    server: (st) => ({
      label: t('start.serverFound'),
      detail: st === 'done' ? t('start.serverReserved', { server: textOf(m.instance).toUpperCase() })
        : st === 'active' ? t('start.findingServer') : '',
      right: st === 'done' ? `${latencyValue(s.pings, m.region) ?? '—'} ${t('common.ms')}` : '',
    }),
    map: (st, step) => ({
      label: t('start.loadingMap', { map: mapName(m.map) }),
      detail: st === 'done' ? t('start.mapReady') : st === 'active' ? t('start.mapLoading') : '',
      right: st === 'pending' ? '' : formatClock(elapsed(step, now)),
    }),
    files: (st) => ({
      label: t('start.files'),
      detail: st === 'done' ? t('start.upToDate')
        : st === 'active' ? (prog?.downloading ? t('start.downloading') : t('start.verifying')) : '',
      right: st === 'done' ? (run?.files !== undefined && run?.files !== null ? t('start.fileCount', { n: run.files }) : '')
        : st === 'active' && prog ? `${prog.done ?? 0} / ${prog.total ?? 0}` : '',
    }),
    ready: (st) => ({
      label: t('start.ready'),
      detail: st === 'done' ? t('start.everyoneIn') : st === 'active' ? t('start.joining') : t('start.waiting'),
      right: '',
    }),
    launch: (st) => ({
      label: t('start.launching'),
      detail: st === 'active' ? t('start.opening')
        : m.role === 'spectator' ? t('start.spectator') : s.fullscreen ? t('start.fullscreen') : t('start.windowed'),
      right: '',
    }),
  };
  return STEPS.map((id) => {
    const step = tl[id];
    const state = stepState(step);
    const bar = barFraction(id, step, now, prog);
    return { id, state, bar, ...text[id](state, step) };
  });
}

function startingOverlay() {
  const m = view.m;
  if (s.screen !== 'app' || !view.starting || !m || s.droppedMatch === m.matchId) return null;
  const run = view.run;
  const tl = timeline(run, s.now);
  const rows = stepRows(m, run, tl);
  return {
    picture: matchPicture(m.map),
    kicker: tl.launch.end !== null ? t('start.inGame') : run?.rejoin ? t('start.rejoiningTitle') : t('start.title'),
    map: mapName(m.map).toUpperCase(),
    sub: `${kind(m.ranked)} ${modeLabel(m.mode)} · ${regionLabel(m.region).toUpperCase()} · ${textOf(m.instance).toUpperCase()}`,
    teams: teams(m),
    // lock, server, the shared map and files row, ready, launch
    rows: [[rows[0]], [rows[1]], [rows[2], rows[3]], [rows[4]], [rows[5]]],
    percent: overallPercent(tl, s.now, s.progress && s.progress.stage !== 'done' ? s.progress : null),
  };
}

// Game time by the page clock: since the match started, else since the player connected.
export function gameClock(m = view.m, run = view.run) {
  const started = parseTime(m?.startedAt);
  if (started !== null) return formatClock(s.now - started);
  return typeof run?.connectedAt === 'number' ? formatClock(s.now - run.connectedAt) : '0:00';
}

function inGameView() {
  if (!view.ingame) return null;
  return { picture: matchPicture(view.m.map), clock: gameClock(), description: matchDescription() };
}

function resultView() {
  const r = s.post;
  if (!r || view.ingame) return null;
  const victory = Boolean(r.winner);
  const { opponents } = sides(r, view.name);
  const parts = [
    `${kind(r.ranked)} ${modeLabel(r.mode)}`,
    mapName(r.map).toUpperCase(),
    formatClock((Number(r.durationSeconds) || 0) * 1000),
  ];
  if (opponents.length > 0) parts.push(t('post.vs', { names: opponents.map((p) => textOf(p.name)).join(', ').toUpperCase() }));
  const cards = cardOrder(r, view.name).map(({ player, mine }) => {
    const name = mine && player.name === undefined ? view.name : textOf(player.name);
    const faction = typeof player.faction === 'string' && player.faction ? factionName(player.faction) : '—';
    const delta = typeof player.delta === 'number' && r.ranked ? ` · ${t('common.rp', { n: signed(player.delta) })}` : '';
    return {
      mine,
      tag: mine ? t('common.you') : player.isBot ? t('common.bot') : t('post.ally'),
      head: player.isBot ? factionPicture(player.faction) : avatarUrl(name, 64),
      name,
      stat: `${faction}${delta}`,
    };
  });
  const rate = rating(r, s.player);
  const rank = textOf(s.player?.rank) ? textOf(s.player.rank).toUpperCase() : t('home.unranked');
  return {
    victory,
    title: victory ? t('post.victory') : t('post.defeat'),
    description: parts.join(' · '),
    cards,
    ranked: Boolean(r.ranked),
    value: r.ranked ? t('common.rp', { n: signed(rate.delta) }) : kind(false),
    tone: r.ranked ? (rate.delta > 0 ? 'gain' : 'loss') : 'unrated',
    line: r.ranked
      ? `${rank} · ${grouped(rate.before)} → ${grouped(rate.after)}`
      : view.rankedOn ? t('post.unrated') : t('home.ladderSoon'),
  };
}

function rejoinNotice() {
  const c = s.crash;
  const m = view.m;
  if (s.screen !== 'app' || !c || !m) return null;
  const deadline = parseTime(m.rejoinDeadline) ?? c.at + REJOIN_FALLBACK_MS;
  // A notice opened because another game holds the launch slot claims no crash: the match
  // runs, and the game the player has open keeps this one from starting.
  return {
    label: c.left || c.held ? t('ingame.title') : t('crash.title'),
    title: c.left ? t('crash.left') : c.held ? t('play.finishGame') : t('crash.closed'),
    body: t('crash.body', { map: textOf(m.instance).toUpperCase() }),
    // No game of this match ran: there is no log of it to read.
    log: !c.held,
    timeLeft: formatClock(deadline - s.now),
  };
}

const foundShown = $derived.by(foundOverlay);
const voteShown = $derived.by(voteOverlay);
const startingShown = $derived.by(startingOverlay);
const ingameShown = $derived.by(inGameView);
const resultShown = $derived.by(resultView);
const rejoinShown = $derived.by(rejoinNotice);

export const matchView = {
  get found() { return foundShown; },
  get vote() { return voteShown; },
  get starting() { return startingShown; },
  get ingame() { return ingameShown; },
  get result() { return resultShown; },
  get rejoin() { return rejoinShown; },
};
