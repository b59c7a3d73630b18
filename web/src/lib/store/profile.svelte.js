// The player's profile and the ladder.
import { list, text } from '../reply.js';
import { avatarUrl, formatClock, grouped, modeLabel, signed, timeAgo } from '../format.js';
import {
  count, FACTIONS, factionOf, factionRecord, filterBoard, historyRow, medal, ownRow, streakText, winRate,
} from '../profile-rules.js';
import { t } from '../translate.js';
import { callApi, mapName } from './core.svelte.js';
import { on } from './events.js';
import { s } from './state.svelte.js';
import { view } from './view.svelte.js';

// The profile of the signed-in player; a failure keeps what was there and is marked.
export async function loadProfile() {
  const uuid = s.player?.uuid;
  if (!uuid) return;
  try {
    s.profile = (await callApi('GET', `/api/launcher/profile/${encodeURIComponent(uuid)}`)) ?? s.profile;
    s.profileFailed = false;
  } catch {
    s.profileFailed = true;
  }
}

export async function loadBoard() {
  try {
    const rows = await callApi('GET', '/api/launcher/leaderboard?limit=100');
    s.board = list(rows);
    s.boardFailed = false;
  } catch {
    s.boardFailed = true;
  }
}

on('tab-opened', (tab) => {
  if (tab === 'profile' || tab === 'leaderboard') loadProfile();
  if (tab === 'leaderboard') loadBoard();
});

on('player-gone', () => {
  s.profile = null;
  s.profileFailed = false;
  s.board = [];
  s.boardFailed = false;
});

// The ladder's faction filter; it keeps its value while the page stays loaded.
export function setFilter(faction) {
  s.lbFaction = faction;
}

// ---- what the profile and the ladder show ---------------------------------------------------

const head = (name) => avatarUrl(name, 32);
// A faction's picture, or the head of the player concerned for anything else.
const picture = (faction, name) => factionOf(faction)?.picture ?? head(name);

// A faction name as shown: the faction's own text when it is one of the three (the same in
// English, and translated otherwise), else the name in upper case; "—" without one.
function factionLabel(name) {
  if (typeof name !== 'string' || name === '') return '—';
  const f = factionOf(name);
  return f ? t(f.key) : name.toUpperCase();
}

// The player's rank name and line, as on the play screen's rank bar.
function rank() {
  const P = view.P;
  if (!view.rankedOn) return { name: t('home.unranked'), line: t('home.ladderSoon') };
  const name = typeof P.rank === 'string' && P.rank !== '' ? P.rank.toUpperCase() : t('home.unranked');
  return { name, line: t('home.rankRp', { rp: grouped(count(P.points)) }) };
}

export const profileView = {
  get rank() {
    return rank();
  },
  // No profile has arrived and the last load failed: the record is not shown as zeros.
  get failed() {
    return s.profileFailed && !s.profile;
  },
  // Wins and losses come from the status poll's player, the rest from the profile reply.
  get stats() {
    const P = view.P;
    return [
      { value: String(count(P.wins)), label: t('profile.wins'), tone: 'win' },
      { value: String(count(P.losses)), label: t('profile.losses'), tone: 'loss' },
      { value: `${winRate(P.wins, P.losses)}%`, label: t('profile.winRate'), tone: 'rate' },
      { value: streakText(s.profile), label: t('profile.streak'), tone: 'streak' },
    ];
  },
  get factions() {
    return FACTIONS.map((f) => {
      const r = factionRecord(s.profile, f);
      return {
        id: f.id,
        name: t(f.key),
        picture: f.picture,
        pct: r.pct,
        line: `${r.wins}W · ${r.losses}L · ${t('profile.games', { n: r.games })}`,
      };
    });
  },
  get history() {
    return list(s.profile?.history).map((entry) => {
      const row = historyRow(entry);
      return {
        entry,
        result: t(row.resultKey),
        outcome: row.result,
        picture: picture(entry?.faction, view.name),
        map: mapName(entry?.map),
        mode: `${t(row.modeKey)} ${modeLabel(entry?.mode)}`.trim(),
        length: formatClock(row.lengthMs),
        rp: row.rp ? { text: signed(row.rp.delta), tone: row.rp.tone } : { text: '—', tone: 'even' },
        when: entry?.finishedAt ? timeAgo(entry.finishedAt, s.now) : '',
      };
    });
  },
};

export const ladderView = {
  get chips() {
    return ['all', ...FACTIONS.map((f) => f.id)].map((id) => ({
      id,
      label: id === 'all' ? t('leaderboard.allFactions') : t(`faction.${id}`),
      selected: s.lbFaction === id,
    }));
  },
  get rows() {
    return filterBoard(s.board, s.lbFaction).map((e, i) => ({
      key: `${e?.uuid ?? ''}:${i}`,
      rank: `#${text(e?.position)}`,
      medal: medal(i),
      head: head(e?.name),
      name: typeof e?.name === 'string' ? e.name : '',
      mainPicture: typeof e?.mainFaction === 'string' && e.mainFaction !== '' ? picture(e.mainFaction, e?.name) : null,
      main: factionLabel(e?.mainFaction),
      rating: grouped(count(e?.points)),
      winLoss: `${count(e?.wins)} / ${count(e?.losses)}`,
      winPct: `${winRate(e?.wins, e?.losses)}%`,
    }));
  },
  get own() {
    const o = ownRow(s.board, s.player, s.profile);
    return {
      rank: o.position === null ? '—' : `#${o.position}`,
      head: view.headUrl,
      name: view.name,
      main: factionLabel(o.main),
      rating: grouped(o.points),
      winLoss: `${o.wins} / ${o.losses}`,
      winPct: `${o.rate}%`,
    };
  },
  get veiled() {
    return !view.rankedOn;
  },
  // No rows have arrived and the last load failed: an empty ladder would read as no players.
  get failed() {
    return s.boardFailed && list(s.board).length === 0;
  },
};
