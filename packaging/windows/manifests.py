"""Writes the Scoop manifest and the three winget manifests for a built zip.

manifests.py ZIP VERSION OUT_DIR [URL_BASE]

The zip's SHA-256 is computed from the file itself, and every program at the
zip's top level becomes a command; URL_BASE (a placeholder by default) is
where the release will be published.
"""
import hashlib
import json
import os
import sys
import zipfile

PLACEHOLDER = "https://example.org/linemac/releases/download"
IDENTIFIER = "linemac.linemac"
DESCRIPTION = "A line-oriented macro preprocessor for text files"


def main(zip_path, version, out_dir, url_base=PLACEHOLDER):
    with open(zip_path, "rb") as handle:
        sha256 = hashlib.sha256(handle.read()).hexdigest()
    name = os.path.basename(zip_path)
    folder = name[: -len(".zip")]
    url = f"{url_base}/v{version}/{name}"
    with zipfile.ZipFile(zip_path) as archive:
        programs = sorted(
            entry[len(folder) + 1 :]
            for entry in archive.namelist()
            if entry.startswith(folder + "/") and entry.endswith(".exe") and entry.count("/") == 1
        )
    os.makedirs(out_dir, exist_ok=True)

    scoop = {
        "version": version,
        "description": DESCRIPTION,
        "homepage": "https://example.org/linemac",
        "license": "MIT",
        "url": url,
        "hash": sha256,
        "extract_dir": folder,
        "bin": programs,
    }
    with open(os.path.join(out_dir, "linemac.json"), "w", newline="\n") as out:
        json.dump(scoop, out, indent=2)
        out.write("\n")

    winget = os.path.join(out_dir, "winget")
    os.makedirs(winget, exist_ok=True)
    common = f"PackageIdentifier: {IDENTIFIER}\nPackageVersion: {version}\n"
    files = {
        f"{IDENTIFIER}.yaml": common + "DefaultLocale: en-US\nManifestType: version\nManifestVersion: 1.6.0\n",
        f"{IDENTIFIER}.installer.yaml": common
        + "InstallerType: zip\nNestedInstallerType: portable\nNestedInstallerFiles:\n"
        + "".join(
            f"  - RelativeFilePath: {folder}\\{program}\n"
            + f"    PortableCommandAlias: {program[: -len('.exe')]}\n"
            for program in programs
        )
        + "Installers:\n  - Architecture: x64\n"
        + f"    InstallerUrl: {url}\n    InstallerSha256: {sha256.upper()}\n"
        + "ManifestType: installer\nManifestVersion: 1.6.0\n",
        f"{IDENTIFIER}.locale.en-US.yaml": common
        + "PackageLocale: en-US\nPublisher: The linemac authors\nPackageName: linemac\n"
        + f"License: MIT\nShortDescription: {DESCRIPTION}\n"
        + "ManifestType: defaultLocale\nManifestVersion: 1.6.0\n",
    }
    for file_name, text in files.items():
        with open(os.path.join(winget, file_name), "w", newline="\n") as out:
            out.write(text)


if __name__ == "__main__":
    main(*sys.argv[1:])
