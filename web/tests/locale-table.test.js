import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, test } from 'vitest';
import en from '../locales/en.json';

// The English table: every group in its order, with its keys in their order.
const GROUPS = [
  ['banner', 'available checking launcherOut modsOut noReason offline offlineBody required restart kamOut tooOld until'],
  ['boot', 'connecting failed files forge java minecraft reinstalling kam step unreachable updating verifying'],
  ['common', 'bot cancel continue full gameName map microsoftAccount mode ms off on players randomMap region retry rp rpHeader serversOffline serversOnline vs you'],
  ['crash', 'body closed leave left log logOpened rejoin timeLeft title'],
  ['expired', 'body signIn title'],
  ['faction', 'monsters piglins villagers'],
  ['files', 'engine game launcherUpdate ready kam updating'],
  ['found', 'accept accepted decline declined title waiting'],
  ['home', 'fromModrinth ladderSoon openLobbies openLobby patchNotes playerOnline playersOnline playersOnlineUnknown rankRp readMore region regionHint regionPlayers unranked'],
  ['ingame', 'body title'],
  ['leaderboard', 'allFactions comingLater kicker ladder main player rank rating soonBody title winLoss winPct'],
  ['live', 'avg count fullHint kicker noSpectators noSpectatorsHint open opening starting title watch watching yourMatch'],
  ['lobbies', 'code create createTitle fog host join joinByCode kicker noMap official p2p p2pAction p2pCon1 p2pCon2 p2pCon3 p2pName p2pPro1 p2pPro2 privateHint privateToast p2pCodeToast recommended regionHint serverAction serverCon1 serverName serverPro1 serverPro2 serverPro3 serverPro4 title type'],
  ['lobby', 'allSet allianceLock allianceLockHint botSeat changeMap checkMap checkPlayers checkReady chooseMap coCommanders coCommandersHint codeOnly copied copy emptySlot everyoneReady fog fogHint hostCanStart hostOnly hostRegion hostTag joinsSeat kick kicker leave listed makeHost mapTooSmall mapsFor needMore newHost notPicked notReady notReadyButton notReadyCount pickMap playerCount players private public ready readyUp shareCode sidesBody sidesTitle size soldiers soldiers1v1 soldiersHint soldiersOff spectator start starting startingIn waitingCount waitingHost waitingPlayer'],
  ['login', 'body doneBody doneTitle openAgain otherAccount signIn signInHint title waitingBody waitingTitle'],
  ['mode', 'casual ffa ranked soon'],
  ['nav', 'author discord discordTitle email leaderboard live lobbies madeBy play profile settings soon supportBody supportTitle tutorial website'],
  ['picker', 'anyMap pickMode select title useMap'],
  ['play', 'cantQueue closeSolo finishGame inMatch freePlay freePlaySub play rankedLocked restartToUpdate soloOpen update'],
  ['post', 'ally defeat playAgain unrated victory vs'],
  ['presence', 'freePlay getLauncher lobby match matchFound online queue ranked rp watching'],
  ['profile', 'games length loss losses result streak void when win winRate wins'],
  ['queue', 'inQueue inQueueUnknown left missed someoneDeclined title waiting'],
  ['settings', 'account change changeHint closeGame file files fullscreen game gameFolder gb hide hideHint ladder ladderHint language languageHint launcher memory memoryHint mods moreLanguages moveFailed moved moving openFolder openFolderArrow pack packs packsHint presence presenceHint ramHigh ramLow ramMax ramMin ramRecommended rankedMods rankedModsHint region regionHint repair repairButton repairHint resolution resolutionHint resourcePacks saved shaders signOut title version'],
  ['start', 'allAccepted confirming downloading everyoneIn fileCount files findingServer fullscreen inGame joining launching loadingMap locked mapLoading mapReady opening ready rejoining rejoiningTitle serverFound serverReserved slotOpen spectator title upToDate verifying waiting windowed'],
  ['terms', 'accept body decline read title'],
  ['time', 'daysAgo hoursAgo minutesAgo yesterday'],
  ['toast', 'closeSolo finishFirst noGame startFailed'],
  ['update', 'outToast restartFirst'],
  ['vote', 'fog fogOff fogOffHint fogOn fogOnHint kicker pickMap pickMapFog ties title voted waitingOthers yours'],
].map(([group, keys]) => [group, keys.split(' ')]);

const KEYS = new Set(GROUPS.flatMap(([group, keys]) => keys.map((k) => `${group}.${k}`)));

// Every quoted "group.key" in the page's source.
function usedKeys(dir) {
  const groups = GROUPS.map(([g]) => g).join('|');
  const literal = new RegExp(`['"\`]((?:${groups})\\.[A-Za-z0-9_]+)['"\`]`, 'g');
  const found = new Map();
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) {
      for (const [k, where] of usedKeys(path)) found.set(k, where);
    } else if (/\.(js|svelte)$/.test(name)) {
      for (const m of readFileSync(path, 'utf8').matchAll(literal)) found.set(m[1], path);
    }
  }
  return found;
}

describe('the English locale table', () => {
  test('holds exactly the listed groups and keys, in order', () => {
    expect(KEYS.size).toBe(390);
    expect(Object.keys(en)).toEqual(['_name', ...GROUPS.map(([g]) => g)]);
    expect(en._name).toBe('English');
    for (const [group, keys] of GROUPS) expect([group, Object.keys(en[group])]).toEqual([group, keys]);
  });

  test('every text is a non-empty string', () => {
    const bad = GROUPS.flatMap(([g, keys]) => keys.filter((k) => typeof en[g]?.[k] !== 'string' || !en[g][k]).map((k) => `${g}.${k}`));
    expect(bad).toEqual([]);
  });

  test('the keys no screen shows keep their texts', () => {
    expect(en.lobby.emptySlot).toBe('Empty slot');
    expect(en.lobby.playerCount).toBe('PLAYERS {n}/{max}');
    expect(en.lobby.soldiers).toBe('Soldiers');
    expect(en.lobby.soldiers1v1).toBe('Soldiers only work in 1v1.');
    expect(en.lobby.soldiersHint).toBe('One first-person soldier per team · 1v1 only');
    expect(en.mode.ffa).toBe('FFA $1');
  });

  test('every key the page uses is in the table', () => {
    const missing = [...usedKeys(new URL('../src', import.meta.url).pathname)].filter(([k]) => !KEYS.has(k));
    expect(missing).toEqual([]);
  });
});
