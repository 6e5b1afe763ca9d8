"""The maker's four products as the demo publishes them: the manifest of the maker's site and
the latest-release documents of their GitHub repositories.

The rows mirror the page's built-in catalog (names, families, taglines, repositories). Each
product shows a different way the two sources meet:
  lumen-sketch  manifest 2.4.0 with a digest, release v2.4.1 newer: version and size from GitHub;
                the release also carries an installer, which is never picked over the ZIP
  atlas-draw    no GitHub channel in the manifest: the whole channel, digest included, comes from
                the release
  motif-studio  manifest names the ZIP with size and digest; the archive keeps a top folder
  ledger-note   official installer only; its release has no ZIP, so the official route is used
"""

from dataclasses import dataclass

OWNER = "lirosstudio"


@dataclass
class DemoProduct:
    id: str
    name: str
    family: str
    tagline: str
    description: str
    repo: str
    manifest_version: str
    release_version: str
    released_at: str
    asset: str = ""            # portable ZIP attached to the release
    exe_name: str = ""
    top_folder: str = ""
    official_asset: str = ""   # installer package on the maker's site
    manifest_github: str = "none"  # "none", "digest" (digest only) or "full"
    release_extra: tuple = ()  # other asset names of the release
    filler_bytes: int = 1_600_000


PRODUCTS = [
    DemoProduct(
        id="lumen-sketch", name="Lumen Sketch", family="creation",
        tagline="轻快的手绘速写本，笔触跟手，灵感不丢",
        description="为随手记录而生的数位速写工具：压感笔刷、无限画布与图层分组，打开即画。支持导出 PNG、PSD 与透明背景，适合概念草图、分镜和课堂笔记。",
        repo=f"{OWNER}/lumen-sketch", manifest_version="2.4.0", release_version="2.4.1",
        released_at="2026-10-28", asset="LumenSketch-2.4.1-win64-portable.zip", exe_name="LumenSketch.exe",
        manifest_github="digest", release_extra=("LumenSketch-2.4.1-setup.msi",),
    ),
    DemoProduct(
        id="atlas-draw", name="Atlas Draw", family="creation",
        tagline="矢量插画与图标设计，一个窗口全搞定",
        description="精确到像素的矢量绘图软件：布尔运算、路径编辑、智能参考线和色板管理。内置图标网格模板，一键导出多尺寸 SVG 与 PNG。",
        repo=f"{OWNER}/atlas-draw", manifest_version="1.8.0", release_version="1.8.0",
        released_at="2026-09-12", asset="AtlasDraw-1.8.0-win64.zip", exe_name="Atlas Draw.exe",
    ),
    DemoProduct(
        id="motif-studio", name="Motif Studio", family="creation",
        tagline="图案与配色工作台，几分钟做出无缝纹样",
        description="面向设计师的纹样生成器：拖入几个元素即可排布成无缝图案，实时预览在布料、包装和壁纸上的效果，并从照片中提取配色方案。",
        repo=f"{OWNER}/motif-studio", manifest_version="3.1.2", release_version="3.1.2",
        released_at="2026-10-03", asset="MotifStudio-3.1.2-win64-portable.zip", exe_name="MotifStudio.exe",
        top_folder="MotifStudio-3.1.2", manifest_github="full",
    ),
    DemoProduct(
        id="ledger-note", name="Ledger Note", family="office",
        tagline="表格式笔记与轻量记账，离线也安心",
        description="把笔记、清单和账目放进同一个本子：每页都可以是文字或表格，支持公式、标签和全文搜索。数据只保存在本机，可随时导出为 Excel 或 Markdown。",
        repo=f"{OWNER}/ledger-note", manifest_version="1.5.3", release_version="1.5.3",
        released_at="2026-08-21", official_asset="LedgerNote-1.5.3-x64.msi",
        release_extra=("LedgerNote-1.5.3-x64.msi",),
    ),
]


def download_path(product: DemoProduct, name: str) -> str:
    """Where a release asset is served, in GitHub's own address shape."""
    return f"/{product.repo}/releases/download/v{product.release_version}/{name}"


def manifest(site: str, github: str, files) -> dict:
    entries = []
    for p in PRODUCTS:
        entry = {
            "id": p.id, "name": p.name, "family": p.family, "tagline": p.tagline,
            "description": p.description, "repo": p.repo, "icon": f"/icons/{p.id}.png",
            "version": p.manifest_version, "releasedAt": p.released_at,
        }
        if p.official_asset:
            f = files[p.official_asset]
            entry["official"] = {"kind": "msi", "url": f"{site}/downloads/{p.official_asset}",
                                 "size": f.size, "sha256": f.sha256}
        else:
            entry["official"] = {"kind": "msi", "url": "", "size": None, "sha256": None}
        if p.manifest_github == "digest":
            entry["github"] = {"kind": "portable", "url": "", "size": None, "sha256": files[p.asset].sha256}
        elif p.manifest_github == "full":
            f = files[p.asset]
            entry["github"] = {"kind": "portable", "url": github + download_path(p, p.asset),
                               "size": f.size, "sha256": f.sha256}
        entries.append(entry)
    return {"schemaVersion": 1, "updatedAt": "2026-11-07T04:00:00Z", "products": entries}


def release(repo: str, github: str, files) -> dict | None:
    product = next((p for p in PRODUCTS if p.repo == repo), None)
    if product is None:
        return None
    names = list(product.release_extra) + ([product.asset] if product.asset else [])
    assets = []
    for index, name in enumerate(names):
        f = files.get(name)
        assets.append({
            "id": 1000 + index, "name": name,
            "content_type": "application/zip" if name.endswith(".zip") else "application/x-msi",
            "size": f.size if f else 5_242_880,
            # GitHub states each asset's digest; the app checks the download with it when the
            # manifest gives none.
            "digest": f"sha256:{f.sha256}" if f else None,
            "browser_download_url": github + download_path(product, name),
        })
    return {
        "tag_name": f"v{product.release_version}",
        "name": f"{product.name} {product.release_version}",
        "draft": False, "prerelease": False,
        "published_at": f"{product.released_at}T08:00:00Z",
        "assets": assets,
    }


def asset_file(path: str) -> str | None:
    """The served file name for a release download path, or None."""
    for p in PRODUCTS:
        for name in list(p.release_extra) + [p.asset]:
            if name and path == download_path(p, name):
                return name
    return None
