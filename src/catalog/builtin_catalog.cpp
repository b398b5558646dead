/*
 * Holds the default catalog as one raw string, which the catalog loader falls back on when the
 * custom folder gives no usable text. The loader reads the "games" and "apps" sections, and an
 * entry there needs a name, a type and two gradient colours, while exe and paths may be left out,
 * as "vendelo" does with paths. The type comes from the entry's own field, not from its section.
 * Order carries meaning: when entries share an exe name the earlier one wins, so "launcher.exe"
 * matches "genshinimpact" and not "opera". Within an entry, detection takes the first path pattern
 * that exists.
 */
#include "catalog/builtin_catalog.h"

namespace vendelo::catalog {

// Colours and path patterns are quoted; everything else is bare.
static constexpr char builtin_text[] = R"velk(# Known games and applications: display name, card colours (bottom, top),
# executable names and the usual install places.

games
  valorant
    name VALORANT
    type GAME
    gradient
      - "#fc4c44"
      - "#ff9386"
    exe
      - VALORANT.exe
      - VALORANT-Win64-Shipping.exe
      - RiotClientServices.exe
    paths
      - "{pf}/Riot Games/VALORANT/live/VALORANT.exe"
      - "{pf86}/Riot Games/VALORANT/live/VALORANT.exe"
  minecraft
    name Minecraft
    type GAME
    gradient
      - "#44fc72"
      - "#86ff98"
    exe
      - MinecraftLauncher.exe
      - Minecraft.exe
      - Minecraft.Windows.exe
    paths
      - "{pf86}/Minecraft Launcher/MinecraftLauncher.exe"
      - "{pf}/Minecraft Launcher/MinecraftLauncher.exe"
      - "{localappdata}/Packages/Microsoft.4297127D64EC6_8wekyb3d8bbwe/Minecraft.exe"
  cs2
    name Counter-Strike 2
    type GAME
    gradient
      - "#e7fc44"
      - "#ffe186"
    exe
      - cs2.exe
      - csgo.exe
    paths
      - "{steam_common}/Counter-Strike Global Offensive/game/bin/win64/cs2.exe"
      - "{steam_common}/Counter-Strike Global Offensive/csgo.exe"
  hoi4
    name Hearts of Iron IV
    type GAME
    gradient
      - "#fcbf44"
      - "#ffac86"
    exe
      - hoi4.exe
    paths
      - "{steam_common}/Hearts of Iron IV/hoi4.exe"
      - "{localappdata}/Programs/Paradox Interactive/Hearts of Iron IV/hoi4.exe"
  geometrydash
    name Geometry Dash
    type GAME
    gradient
      - "#44edfc"
      - "#869cff"
    exe
      - GeometryDash.exe
    paths
      - "{steam_common}/Geometry Dash/GeometryDash.exe"
  genshinimpact
    name Genshin Impact
    type GAME
    gradient
      - "#3de3ff"
      - "#9473ff"
    exe
      - GenshinImpact.exe
      - YuanShen.exe
      - launcher.exe
    paths
      - "{pf}/Genshin Impact/Genshin Impact Game/GenshinImpact.exe"
      - "{pf86}/Genshin Impact/Genshin Impact Game/GenshinImpact.exe"
      - "{pf}/HoYoPlay/games/Genshin Impact Game/GenshinImpact.exe"
  cyberpunk2077
    name Cyberpunk 2077
    type GAME
    gradient
      - "#fff834"
      - "#ffe186"
    exe
      - Cyberpunk2077.exe
      - REDprelauncher.exe
    paths
      - "{steam_common}/Cyberpunk 2077/bin/x64/Cyberpunk2077.exe"
      - "{pf86}/GOG Galaxy/Games/Cyberpunk 2077/bin/x64/Cyberpunk2077.exe"
      - "{pf}/Epic Games/Cyberpunk2077/bin/x64/Cyberpunk2077.exe"
  dota2
    name Dota 2
    type GAME
    gradient
      - "#901711"
      - "#ec2e18"
    exe
      - dota2.exe
      - dota.exe
    paths
      - "{steam_common}/dota 2 beta/game/bin/win64/dota2.exe"
      - "{steam_common}/dota 2 beta/dota.exe"
  fortnite
    name Fortnite
    type GAME
    gradient
      - "#6bd6e0"
      - "#1a83e0"
    exe
      - FortniteLauncher.exe
      - FortniteClient-Win64-Shipping.exe
    paths
      - "{pf}/Epic Games/Fortnite/FortniteGame/Binaries/Win64/FortniteLauncher.exe"
      - "{pf86}/Epic Games/Fortnite/FortniteGame/Binaries/Win64/FortniteLauncher.exe"
  leagueoflegends
    name League of Legends
    type GAME
    gradient
      - "#cfa551"
      - "#7b2991"
    exe
      - LeagueClient.exe
      - League of Legends.exe
    paths
      - "{pf}/Riot Games/League of Legends/LeagueClient.exe"
      - "{pf86}/Riot Games/League of Legends/LeagueClient.exe"
  apexlegends
    name Apex Legends
    type GAME
    gradient
      - "#ff9900"
      - "#ff3e3e"
    exe
      - r5apex.exe
      - r5apex_dx12.exe
    paths
      - "{steam_common}/Apex Legends/r5apex.exe"
      - "{pf}/EA Games/Apex Legends/r5apex.exe"
      - "{pf86}/Origin Games/Apex/r5apex.exe"
  roblox
    name Roblox
    type GAME
    gradient
      - "#f24e1e"
      - "#ff7262"
    exe
      - RobloxPlayerBeta.exe
      - RobloxPlayerLauncher.exe
    paths
      - "{localappdata}/Roblox/Versions/version-*/RobloxPlayerBeta.exe"

apps
  vendelo
    name Vendelo
    type APP
    gradient
      - "#3dbaef"
      - "#525bff"
    exe
      - Vendelo.exe
      - vendelo.exe
  steam
    name Steam
    type APP
    gradient
      - "#1b2838"
      - "#2a475e"
    exe
      - Steam.exe
    paths
      - "{steam}/Steam.exe"
      - "{pf86}/Steam/Steam.exe"
      - "{pf}/Steam/Steam.exe"
  epicgames
    name Epic Games
    type APP
    gradient
      - "#0d0d0d"
      - "#494d4e"
    exe
      - EpicGamesLauncher.exe
    paths
      - "{pf}/Epic Games/Launcher/Portal/Binaries/Win64/EpicGamesLauncher.exe"
      - "{pf86}/Epic Games/Launcher/Portal/Binaries/Win64/EpicGamesLauncher.exe"
  discord
    name Discord
    type APP
    gradient
      - "#4456fc"
      - "#86a2ff"
    exe
      - Discord.exe
    paths
      - "{localappdata}/Discord/app-*/Discord.exe"
  chrome
    name Google Chrome
    type APP
    gradient
      - "#1a73e8"
      - "#4285f4"
    exe
      - chrome.exe
    paths
      - "{pf}/Google/Chrome/Application/chrome.exe"
      - "{pf86}/Google/Chrome/Application/chrome.exe"
      - "{localappdata}/Google/Chrome/Application/chrome.exe"
  edge
    name Microsoft Edge
    type APP
    gradient
      - "#0f7ac0"
      - "#4fc4e0"
    exe
      - msedge.exe
    paths
      - "{pf86}/Microsoft/Edge/Application/msedge.exe"
      - "{pf}/Microsoft/Edge/Application/msedge.exe"
  firefox
    name Mozilla Firefox
    type APP
    gradient
      - "#e35d0a"
      - "#ffb14e"
    exe
      - firefox.exe
    paths
      - "{pf}/Mozilla Firefox/firefox.exe"
      - "{pf86}/Mozilla Firefox/firefox.exe"
  brave
    name Brave
    type APP
    gradient
      - "#f04b1e"
      - "#ff9155"
    exe
      - brave.exe
    paths
      - "{pf}/BraveSoftware/Brave-Browser/Application/brave.exe"
      - "{pf86}/BraveSoftware/Brave-Browser/Application/brave.exe"
      - "{localappdata}/BraveSoftware/Brave-Browser/Application/brave.exe"
  opera
    name Opera
    type APP
    gradient
      - "#d1122a"
      - "#ff5b6b"
    exe
      - opera.exe
      - launcher.exe
    paths
      - "{localappdata}/Programs/Opera/launcher.exe"
      - "{localappdata}/Programs/Opera GX/launcher.exe"
      - "{pf}/Opera/launcher.exe"
  spotify
    name Spotify
    type APP
    gradient
      - "#11813a"
      - "#1ed760"
    exe
      - Spotify.exe
    paths
      - "{appdata}/Spotify/Spotify.exe"
      - "{localappdata}/Microsoft/WindowsApps/Spotify.exe"
  telegram
    name Telegram
    type APP
    gradient
      - "#1c93d2"
      - "#5fc6f5"
    exe
      - Telegram.exe
    paths
      - "{appdata}/Telegram Desktop/Telegram.exe"
      - "{pf}/Telegram Desktop/Telegram.exe"
  vscode
    name VS Code
    type APP
    gradient
      - "#007acc"
      - "#0066b8"
    exe
      - Code.exe
    paths
      - "{localappdata}/Programs/Microsoft VS Code/Code.exe"
      - "{pf}/Microsoft VS Code/Code.exe"
  notion
    name Notion
    type APP
    gradient
      - "#2f2f2f"
      - "#6f6f6f"
    exe
      - Notion.exe
    paths
      - "{localappdata}/Programs/Notion/Notion.exe"
  figma
    name Figma
    type APP
    gradient
      - "#f24e1e"
      - "#ff7262"
    exe
      - Figma.exe
    paths
      - "{localappdata}/Figma/Figma.exe"
      - "{localappdata}/Figma/app-*/Figma.exe"
  blender
    name Blender
    type APP
    gradient
      - "#fcbf44"
      - "#ffac86"
    exe
      - blender.exe
    paths
      - "{pf}/Blender Foundation/Blender */blender.exe"
  chatgpt
    name ChatGPT
    type APP
    gradient
      - "#0e8c6d"
      - "#3fd6ab"
    exe
      - ChatGPT.exe
    paths
      - "{localappdata}/Programs/ChatGPT/ChatGPT.exe"
      - "{localappdata}/ChatGPT/ChatGPT.exe"
  claude
    name Claude
    type APP
    gradient
      - "#d97757"
      - "#f0a58a"
    exe
      - claude.exe
      - Claude.exe
    paths
      - "{localappdata}/AnthropicClaude/claude.exe"
      - "{localappdata}/AnthropicClaude/app-*/claude.exe"
      - "{localappdata}/Programs/Claude/Claude.exe"
)velk";

// The array ends with a null that sizeof counts, so one is taken off: a literal "ab" has size 3
// and gives a view of 2. Without that, the parser would be handed a stray null after the last
// line. This works only while builtin_text is an array; as a pointer, sizeof would give the
// pointer's size instead of the text's. The view points at static storage, so it stays valid for
// the whole run, and callers that need to own the text copy it, as catalog_text does.
std::string_view builtin_catalog_text() { return { builtin_text, sizeof(builtin_text) - 1 }; }

} // namespace vendelo::catalog
