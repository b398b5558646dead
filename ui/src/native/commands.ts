// The native command table as the page calls it: every command's argument keys in
// parameter order with their kinds, and whether it runs at once or as a task.
// `invoke` takes its types from here, the page's tests check their calls against it,
// and a test compares it with the table `vendelo-cli commands` prints.

/** "text" must be a string; "optText" may be absent or null; "bool" a boolean; "record" an object. */
export type ArgKind = "text" | "optText" | "bool" | "record";
export type Runs = "sync" | "async";

export interface CommandSpec<A extends Record<string, ArgKind> = Record<string, ArgKind>> {
  runs: Runs;
  args: A;
}

const sync = <const A extends Record<string, ArgKind> = {}>(args = {} as A): CommandSpec<A> => ({ runs: "sync", args });
const task = <const A extends Record<string, ArgKind> = {}>(args = {} as A): CommandSpec<A> => ({ runs: "async", args });

export const COMMANDS = {
  get_library: sync(),
  library_start_state: sync(),
  save_settings: sync({ settings: "record" }),
  upsert_item: sync({ item: "record" }),
  remove_item: sync({ id: "text" }),
  clear_library: sync(),
  set_item_hidden: sync({ id: "text", hidden: "bool" }),
  change_item_type: sync({ id: "text", newType: "text" }),
  record_launch: sync({ id: "text" }),
  launch_app: sync({ args: "record" }),
  show_in_folder: sync({ path: "text" }),
  open_url: sync({ url: "text" }),
  open_eula: sync(),
  get_disk_info: sync({ path: "text" }),
  get_system_stats: sync(),
  get_custom_dir: sync(),
  copy_asset: sync({ source: "text", itemId: "text", assetType: "text", itemType: "text" }),
  delete_asset: sync({ path: "text" }),
  find_custom_asset: sync({ id: "text", kind: "text" }),
  export_customizations: sync({ outputPath: "text", author: "optText", description: "optText" }),
  preview_customizations: sync({ filePath: "text" }),
  import_customizations: sync({ filePath: "text", overwrite: "bool" }),
  scan_registry: sync(),
  catalog_match: sync({ name: "text", installPath: "text" }),
  read_vdpkg_manifest: sync({ path: "text" }),
  installer_window_ready: sync(),
  find_uninstaller: sync({ id: "text" }),
  uninstall_item: sync({ id: "text", method: "text", target: "text" }),
  store_entries: sync(),
  store_cancel_download: sync({ id: "text" }),
  take_deep_links: sync(),
  install_vdpkg: task({ opts: "record" }),
  pack_vdpkg: task({ opts: "record" }),
  pack_vdbox: task({ opts: "record" }),
  extract_vdbox: task({ opts: "record" }),
  open_installer_window: task({ vdpkgPath: "text", cover: "text" }),
  open_store_installer_window: task({ item: "record" }),
  extract_exe_icon: task({ id: "text", exePath: "text" }),
  refresh_catalog: task(),
  auth_login: task({ credentials: "record" }),
  auth_pkce_login: task(),
  auth_session: task(),
  auth_logout: task(),
  refresh_store: task(),
  store_download_package: task({ args: "record" }),
  check_for_update: task(),
  download_and_install_update: task(),
} satisfies Record<string, CommandSpec>;

export type CommandName = keyof typeof COMMANDS;

type Kinds<N extends CommandName> = (typeof COMMANDS)[N]["args"];
type ValueOf<K> = K extends "text" ? string : K extends "optText" ? string | null : K extends "bool" ? boolean : object;
type Flatten<T> = { -readonly [P in keyof T]: T[P] };

/** The arguments object of a command; optional texts may be left out or undefined (then they are not sent). */
export type CommandArgs<N extends CommandName> = Flatten<
  { [P in keyof Kinds<N> as Kinds<N>[P] extends "optText" ? never : P]: ValueOf<Kinds<N>[P]> } & {
    [P in keyof Kinds<N> as Kinds<N>[P] extends "optText" ? P : never]?: ValueOf<Kinds<N>[P]> | undefined;
  }
>;

/** A command without required arguments may be called without an object. */
export type CommandArgsParam<N extends CommandName> = {} extends CommandArgs<N> ? [args?: CommandArgs<N>] : [args: CommandArgs<N>];

/**
 * What a command answers. The modules that own a result's shape add it here by
 * declaration merging (`declare module "../native/commands" { interface CommandResults ... }`);
 * a command not listed answers `unknown`.
 */
export interface CommandResults {
  library_start_state: LibraryStartState;
  get_custom_dir: string;
  copy_asset: string;
  find_custom_asset: string | null;
  extract_exe_icon: string | null;
  store_download_package: string;
  check_for_update: UpdateInfo | null;
  download_and_install_update: null;
}

/** What this start found of the library file: the path it was set aside as (null: it read
 *  cleanly or was missing), and whether the settings in use are the ones the user saved. */
export interface LibraryStartState {
  setAsidePath: string | null;
  settingsRead: boolean;
}

/** A newer Vendelo, as check_for_update answers it; sha256 is left out when the manifest has none. */
export interface UpdateInfo {
  version: string;
  body: string | null;
  date: string | null;
  sha256?: string;
}

export type CommandResult<N extends CommandName> = N extends keyof CommandResults ? CommandResults[N] : unknown;
