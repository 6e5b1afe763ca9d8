// Every text the page shows. Values are inserted where a text holds `{name}`-style slots; the slot
// names are part of the key's type, so a missing or unknown value fails to compile.
export const texts = {
  appName: 'Velmora',
  common: {
    fallbackName: '该软件',
  },
  topbar: {
    searchPlaceholder: '搜索软件',
    searchAria: '搜索软件',
    refresh: '刷新',
    refreshAria: '刷新软件目录',
    settings: '设置',
    settingsAria: '打开设置',
    theme: '主题',
    themeAria: '切换明暗主题',
  },
  sidebar: {
    title: '分类',
    all: '全部',
    creation: '创作',
    office: '办公',
    installed: '已安装',
    updatable: '可更新',
    mine: '我的',
    mineAria: '打开我的面板',
  },
  badge: {
    notInstalled: '未安装',
    installed: '已安装',
    updateAvailable: '可更新',
  },
  card: {
    localVersion: '本机',
    latestVersion: '最新',
    sourceFrom: '取自',
    builtInSource: '内置目录',
    actionAria: '{action} {name}',
  },
  grid: {
    sortLabel: '排序',
    sortCatalog: '默认顺序',
    sortName: '按名称',
    sortUpdate: '可更新的在前',
    sortInstalled: '已安装的在前',
    builtInNote: '现在显示的是 Velmora 自带的软件目录，版本不一定是最新的。连上网络后点「刷新」获取最新目录。',
  },
  action: {
    download: '下载',
    update: '更新',
    open: '打开',
    reinstall: '重装',
    uninstall: '卸载',
    cancel: '取消',
    detail: '详情',
    close: '关闭',
    browse: '浏览…',
    startDownload: '开始下载',
    createShortcuts: '创建并完成',
    skip: '跳过',
    save: '保存',
    changeAvatar: '更换头像',
    probe: '检测可用地址',
    apply: '应用',
    restore: '一键还原',
    unavailable: '暂无下载源',
    retry: '重试',
    updateAll: '全部更新',
    downloads: '下载列表',
    remove: '移除',
  },
  status: {
    ready: '就绪',
    checking: '检测中…',
    downloading: '下载中…',
    failed: '下载失败，请重试',
    cancelled: '已取消下载',
    preparing: '正在准备下载 {name}…',
    downloadingName: '正在下载 {name}…',
    launching: '已启动 {name}',
    installLaunched: '已调起 {name} 的安装向导',
    installSkipped: '已跳过安装，可在「已安装」里重装',
    extractCancelled: '已取消解压',
    extractedTo: '已解压到 {folder}',
    extracting: '正在解压到指定文件夹…',
    shortcutsDone: '快捷方式已创建',
    shortcutsPartial: '快捷方式部分失败：{messages}',
    installedReady: '{name} 已安装，点「打开」即可使用',
    noSource: '{name} 暂未提供下载源',
    uninstallLaunched: '已调起 {name} 的卸载程序',
    uninstallRecordOnly: '已移除 {name} 的记录，请手动删除所在文件夹',
    previewData: '预览模式 · 本地示例数据',
    previewLaunch: '预览模式 · 无法启动 {name}',
    previewUninstall: '预览模式 · 无法卸载 {name}',
    previewInstall: '预览模式 · 只演示界面，不会真的下载',
    offline: '离线 · 显示上次结果',
    settingsFailed: '设置保存失败：{error}',
    settingsSaved: '设置已保存',
    failedReason: '{name} 下载失败：{reason}',
    updatingAll: '正在更新 {count} 个软件…',
  },
  statusbar: {
    updatedAt: '目录更新于 {time}',
    speed: '{size}/s',
    progressAria: '下载进度',
    cancelAria: '取消当前下载',
    transferOne: '{name} · {figures}',
    transferMany: '{count} 个下载 · {figures}',
    downloadsAria: '打开下载列表',
    retryAria: '重试下载 {name}',
  },
  confirm: {
    installDone:
      '「{name}」下载完成。\n即将启动安装程序，向导里可以选择安装位置、创建快捷方式。\n\n现在开始安装吗？',
    uninstall: '确定卸载「{name}」吗？\n若为免安装版，将只移除 Velmora 的记录，需要你手动删除所在文件夹。',
    folderTaken:
      '「{folder}」是 {other} 的安装位置。\n两个软件装在同一个文件夹里，文件会混在一起，卸载时也分不开。\n\n仍然装到这里吗？',
    folderShared:
      '「{folder}」里已经有别的文件（下载的安装包或其他软件的文件夹）。\n建议每个软件单独一个文件夹。\n\n仍然装到这里吗？',
  },
  empty: {
    title: '这里还没有软件',
    titleQuery: '没有找到匹配的软件',
    hintAll: '点右上角刷新重新检测，或稍后再来看看。',
    hintQuery: '没有匹配「{query}」的软件，换个关键词试试。',
    hintFiltered: '当前分类下没有软件，试试切换到「全部」。',
    clear: '清空筛选',
    titleInstalled: '还没有安装软件',
    hintInstalled: '在「全部」里挑一个软件，点「下载」就能装好。',
    showAll: '查看全部软件',
  },
  skeleton: {
    label: '正在检测版本…',
  },
  detail: {
    title: '软件详情',
    closeAria: '关闭详情',
    version: '版本',
    channel: '取自',
    localVersion: '本机版本',
    notInstalled: '尚未安装',
    description: '介绍',
    screens: '界面截图',
    noScreens: '还没有截图，装好之后自己截一张吧。',
    repo: 'GitHub 仓库',
    repoAria: '在浏览器中打开这个 GitHub 仓库',
    noRepo: '未公开仓库',
    screenAlt: '{name} 截图 {index}',
    releasedAt: '发布日期',
    size: '安装包大小',
    notes: '更新说明',
  },
  install: {
    locationTitle: '安装 {name}',
    locationSubtitle: '选择一个文件夹，程序会直接解压到这里，不写注册表、不留后台。',
    locationLabel: '安装位置',
    locationEmpty: '还没有选择文件夹',
    locationHint: '建议每个软件单独一个文件夹，卸载时直接删除即可。',
    shortcutTitle: '{name} 已经解压好了',
    shortcutSubtitle: '要不要顺手创建这 3 个快捷方式？随时可以在系统里删掉。',
    shortcutStartMenu: '开始菜单',
    shortcutDesktop: '桌面快捷方式',
    shortcutTaskbar: '任务栏',
    shortcutTaskbarHint: 'Windows 11 不允许程序静默固定，若失败可按提示手动拖入。',
    previewFolder: 'D:\\Liros工作室\\示例',
    updateTitle: '更新 {name}',
    updateSubtitle: '新版本会解压到原来的文件夹，替换同名的旧文件，文件夹里的其他文件不会动。',
    versionLabel: '版本',
    versionChange: '{from} → {to}',
    officialSubtitle: '先从官网下载安装包，下载完成后启动它的安装向导，安装位置和快捷方式都在向导里选择。',
    officialSaveLabel: '安装包保存到',
    officialSaveUnknown: 'Velmora 的下载目录',
    officialHint: '下载完成后会先问你一次，确认了才启动安装向导；旧的安装包会按「保留安装包」的设置自动清理。',
  },
  settings: {
    title: '设置',
    subtitle: '这些设置保存在本机，下次打开时依然有效。',
    closeAria: '关闭设置',
    themeLabel: '外观主题',
    themeSystem: '跟随系统',
    themeLight: '浅色',
    themeDark: '深色',
    downloadDirLabel: '默认安装位置',
    downloadDirHint: '每个软件会装进这里一个以它命名的文件夹，每次安装前仍可更改。',
    downloadDirEmpty: '还没有设置文件夹',
    keepInstallersLabel: '保留安装包',
    keepInstallersUnit: '个',
    keepInstallersHint: '下载完成后，下载目录里只保留最近的这几个安装包，更早的会自动清理。',
    connectionsLabel: '同时连接数',
    connectionsUnit: '个',
    connectionsHint: '服务器支持分段下载时，大文件同时用这么多个连接下载；设为 1 只用一个连接。',
    speedLimitLabel: '下载限速',
    speedLimitNone: '不限速',
    speedUnitAria: '限速单位',
    speedLimitHint: '所有下载加起来不超过这个速度，正在进行的下载也立即生效；留空表示不限速。',
    autoCheckLabel: '启动时自动检测新版本',
    autoCheckHint: '打开 Velmora 时从官网和 GitHub 获取最新的软件目录。',
    saving: '正在保存…',
  },
  job: {
    waiting: '等待中…',
    readyToInstall: '下载完成，等待安装',
    installing: '正在安装…',
    failed: '下载失败',
    dismissAria: '清除 {name} 的失败提示',
    cancelAria: '取消下载 {name}',
    figures: '{done} / {total}',
    speed: '{size}/s',
    timeLeft: '剩余 {time}',
  },
  updates: {
    banner: '{count} 个软件有新版本',
  },
  downloads: {
    title: '下载列表',
    subtitle: '最近 200 个下载都记在这台电脑上，重新打开 Velmora 也还在；中断的下载点「重试」会接着下载。',
    closeAria: '关闭下载列表',
    empty: '还没有下载过文件。',
    interrupted: '已中断',
    clearFinished: '清除已结束的',
    openAria: '打开 {name} 所在的文件夹',
    removeAria: '从列表中移除 {name}',
  },
  failure: {
    diskFull: '磁盘空间不足，请清理出空间后重试',
    nameLookup: '找不到服务器，请检查网络连接或 DNS 设置',
    timeout: '连接超时，网络可能太慢或不稳定',
    tls: '安全连接失败，证书无效或连接被拦截',
    refused: '连不上服务器，服务器拒绝了连接或暂时不可用',
    connectionLost: '网络连接中断了',
    http: '服务器返回 HTTP {status}',
    httpGone: '下载地址已失效（HTTP {status}）',
    httpRefused: '服务器拒绝了这次下载（HTTP {status}）',
    httpRange: '服务器不接受续传（HTTP {status}），文件可能已经下载完整',
    httpBusy: '服务器太忙，请稍后再试（HTTP {status}）',
    httpServer: '服务器出错了（HTTP {status}），请稍后重试',
  },
  notify: {
    downloaded: '{name} 下载完成',
    downloadFailed: '{name} 下载失败',
    installed: '{name} 已安装',
    readyToInstall: '{name} 下载完成，回到 Velmora 确认后开始安装',
  },
  time: {
    seconds: '{s} 秒',
    minutes: '{m} 分 {s} 秒',
    hours: '{h} 小时 {m} 分',
  },
  mine: {
    title: '我的',
    closeAria: '关闭我的面板',
    guest: 'Liros用户',
    nicknameLabel: '昵称',
    nicknamePlaceholder: '给自己起个名字',
    avatarHint: '点头像可换一张本地图片，只存在这台电脑上。',
    avatarAlt: '头像',
    aboutTitle: '关于 Velmora',
    aboutBody: 'Liros生态链的统一下载入口，只做下载与安装，不常驻、不自启、不自动更新。',
    fixTitle: '修复 GitHub',
    fixDesc: '检测本机到 GitHub 最快的解析地址，只改 hosts 里的一段，随时可一键还原。',
    fixStatusOn: '当前已启用：{address}',
    fixStatusOff: '当前未启用，GitHub 走系统默认解析',
    probing: '正在探测可用地址…',
    probeHint: '找到 {count} 个可用地址，按延迟从低到高排列',
    probeEmpty: '没有探测到可用地址，请检查网络后重试',
    probeFailed: '检测失败：{error}',
    applied: '已启用 {address}，下次打开 GitHub 会走这个地址',
    applyFailed: '启用失败：{error}',
    restored: '已还原，hosts 回到你原来的样子',
    restoreFailed: '还原失败：{error}',
    adminHint: '写入 hosts 需要管理员权限，系统会让你确认一次。',
    latency: '{milliseconds} ms',
    firstRunTitle: '第一次用「修复 GitHub」',
    firstRunBody:
      '这里只会改动 hosts 文件里 Velmora 自己加的一小段，用来把 GitHub 的域名指向本机测出来最快的地址。\n不会改动系统的其他设置，不会上传任何数据，也不会动你的账号信息。\n随时点「一键还原」就能恢复原样。',
    firstRunOk: '我知道了',
    dlTitle: '下载器',
    dlDesc: '粘贴任意 http(s) 下载直链，直连多任务下载，支持断点续传。',
    dlPlaceholder: 'https://example.com/file.zip',
    dlLinkAria: '下载链接',
    dlStart: '下载',
    dlRunning: '下载中…',
    dlDone: '已完成',
    dlCancelled: '已取消',
    dlFailed: '下载失败',
    dlOpen: '打开',
    dlHint: '下载记录保存在这台电脑上（最近 200 个）；中断后点「重试」或再次添加同一链接会自动续传，文件保存在下载目录。',
  },
} as const;

type Texts = typeof texts;

type Paths<T, Prefix extends string = ''> = {
  [K in keyof T & string]: T[K] extends string ? `${Prefix}${K}` : Paths<T[K], `${Prefix}${K}.`>;
}[keyof T & string];

export type TextKey = Paths<Texts>;

type Lookup<T, K extends string> = K extends `${infer Head}.${infer Rest}`
  ? Head extends keyof T
    ? Lookup<T[Head], Rest>
    : never
  : K extends keyof T
    ? T[K]
    : never;

export type TextOf<K extends TextKey> = Lookup<Texts, K>;

type Slots<S> = S extends `${string}{${infer Slot}}${infer Rest}` ? Slot | Slots<Rest> : never;

type Values<K extends TextKey> = [Slots<TextOf<K>>] extends [never]
  ? []
  : [values: { [S in Slots<TextOf<K>>]: string | number }];

function lookup(key: string): string {
  let node: unknown = texts;
  for (const part of key.split('.')) node = (node as Record<string, unknown>)[part];
  return typeof node === 'string' ? node : key;
}

export function t<K extends TextKey>(key: K, ...values: Values<K>): string {
  const text = lookup(key);
  const given = values[0] as Record<string, string | number> | undefined;
  if (!given) return text;
  return text.replace(/\{(\w+)\}/g, (whole, slot: string) => (slot in given ? String(given[slot]) : whole));
}
