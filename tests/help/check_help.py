#!/usr/bin/env python3
"""Checks the compiled help file dkess.chm against the pages it is made of.

    check_help.py --chm FILE --source DIR --extract PROGRAM [--dkcrypt PROGRAM]
    check_help.py --validate --source DIR [--xmllint PROGRAM]

The first form unpacks the help file with extract_chmLib and checks that it
holds exactly the files of the source folder, byte for byte, each named by
the project (which the build follows for changes); that every page
is well-formed, in plain ASCII and in the contents; that every target of the
contents and of the index, and every link of every page, leads to a page and
an anchor that exist; that the default topic exists and is the one the
compiled file opens with; and that dkcrypt's usage text in its page is the
one the built dkcrypt prints. Every fault found is listed; the status is 1
when there is any.

The second form validates the pages against the XHTML 1.0 Strict DTD with
xmllint. It ends with status 77 (skipped) when xmllint or the DTD (Debian's
w3c-sgml-lib) is not installed.
"""
import argparse
import difflib
import pathlib
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

XHTML = "{http://www.w3.org/1999/xhtml}"
# The files of the source folder that do not go into the help file.
PROJECT_ONLY = re.compile(r"(\.hhp|\.cmake|CMakeLists\.txt)$")
# The compiler's own entries of a help file: #SYSTEM, $FIftiMain and so on.
INTERNAL = re.compile(r"^(#|\$|_#_)")
SKIPPED = 77


class Faults:
    """The faults found, each once, in the order found."""

    def __init__(self):
        self.list = []

    def __call__(self, text):
        if text not in self.list:
            self.list.append(text)


def read_project(path):
    """The [OPTIONS] of an .hhp file as a dictionary, and its [FILES]."""
    options, files, section = {}, [], None
    for line in path.read_text(encoding="ascii").splitlines():
        line = line.strip()
        if line.startswith("["):
            section = line
        elif section == "[OPTIONS]" and "=" in line:
            key, value = line.split("=", 1)
            options[key.strip()] = value.strip()
        elif section == "[FILES]" and line:
            files.append(line)
    return options, files


def sitemap_targets(text):
    """The Local targets of a contents (.hhc) or index (.hhk) file, in order."""
    return re.findall(r'<param\s+name="Local"\s+value="([^"]*)"\s*/?>', text, re.I)


def default_topic_compiled(system):
    """The default topic recorded in a help file's #SYSTEM entry (code 2)."""
    offset = 4  # the version
    while offset + 4 <= len(system):
        code, length = struct.unpack_from("<HH", system, offset)
        data = system[offset + 4 : offset + 4 + length]
        if code == 2:
            return data.split(b"\0", 1)[0].decode("ascii")
        offset += 4 + length
    return None


def unpack(chm, extract, folder):
    """The files of the help file but the compiler's own: name -> bytes."""
    run = subprocess.run([extract, str(chm), str(folder)], capture_output=True, text=True)
    if run.returncode != 0:
        raise SystemExit(f"{extract} {chm} failed:\n{run.stdout}{run.stderr}")
    files = {}
    for path in sorted(folder.rglob("*")):
        name = path.relative_to(folder).as_posix()
        if path.is_file() and not INTERNAL.match(name):
            files[name] = path.read_bytes()
    return files


class Page:
    """A page's anchors and links, from its XHTML."""

    def __init__(self, name, data, fault):
        self.anchors, self.links, self.root = set(), [], None
        try:
            self.root = ET.fromstring(data)
        except ET.ParseError as error:
            fault(f"{name}: not well-formed: {error}")
            return
        for element in self.root.iter():
            if "id" in element.attrib:
                self.anchors.add(element.attrib["id"])
            if element.tag == XHTML + "a" and "name" in element.attrib:
                self.anchors.add(element.attrib["name"])
            for attribute in ("href", "src"):
                if attribute in element.attrib:
                    self.links.append(element.attrib[attribute])

    def text_of(self, anchor):
        for element in self.root.iter():
            if element.attrib.get("id") == anchor:
                return "".join(element.itertext())
        return None


def check(args):
    fault = Faults()
    source = pathlib.Path(args.source)
    written = {
        path.name: path.read_bytes()
        for path in sorted(source.iterdir())
        if path.is_file() and not PROJECT_ONLY.search(path.name)
    }
    project, project_files = read_project(source / "dkess.hhp")

    with tempfile.TemporaryDirectory() as folder:
        folder = pathlib.Path(folder)
        shipped = unpack(args.chm, args.extract, folder / "chm")
        system = (folder / "chm" / "#SYSTEM").read_bytes() if (folder / "chm" / "#SYSTEM").exists() else b""

    # What went in: exactly the files we wrote, as we wrote them.
    for name in sorted(written.keys() - shipped.keys()):
        fault(f"{name} is not in the help file")
    for name in sorted(shipped.keys() - written.keys()):
        fault(f"{name} is in the help file but not in {source}")
    for name in sorted(written.keys() & shipped.keys()):
        if written[name] != shipped[name]:
            fault(f"{name} differs from {source / name}")
    # The build follows the files that the project names: a file it does
    # not name would not be compiled anew when it changes.
    named = set(project_files) | {project.get("Contents file"), project.get("Index file")}
    for name in sorted(written.keys() - named):
        fault(f"{name} is not named in dkess.hhp ([FILES]): the build would not see it change")
    for name, data in shipped.items():
        if not data.isascii():
            fault(f"{name}: not plain ASCII (write other characters as &#NNNN;)")

    pages = {name: Page(name, data, fault) for name, data in shipped.items() if name.endswith(".html")}
    if not pages:
        fault("the help file holds no page")

    def leads_somewhere(target, where):
        page, _, anchor = target.partition("#")
        if re.match(r"^[a-zA-Z][a-zA-Z0-9+.-]*:|^[/\\]", target):
            fault(f"{where}: {target} points outside the help file")
        elif page not in shipped:
            fault(f"{where}: {target}: no such file")
        elif anchor and (page not in pages or anchor not in pages[page].anchors):
            fault(f"{where}: {target}: no such anchor")

    # The contents: every page in it, and every entry leads to one.
    contents_file = project.get("Contents file", "")
    contents = sitemap_targets(shipped.get(contents_file, b"").decode("ascii", "replace"))
    if not contents:
        fault(f"the contents ({contents_file or 'none named'}) have no entry")
    for target in contents:
        leads_somewhere(target, contents_file)
    listed = {target.partition("#")[0] for target in contents}
    for name in sorted(pages.keys() - listed):
        fault(f"{name} is not in the contents")

    # The index: every keyword leads to a page and anchor.
    index_file = project.get("Index file", "")
    index = sitemap_targets(shipped.get(index_file, b"").decode("ascii", "replace"))
    if not index:
        fault(f"the index ({index_file or 'none named'}) has no entry")
    for target in index:
        leads_somewhere(target, index_file)

    # The links of every page, to a page of this file and an anchor in it.
    links = 0
    for name, page in pages.items():
        for link in page.links:
            links += 1
            leads_somewhere(link if not link.startswith("#") else name + link, name)
    if pages and not links:
        fault("the pages have no link at all")

    # The page that the viewer opens first.
    topic = project.get("Default topic")
    if not topic:
        fault("the project names no default topic")
    else:
        if topic not in pages:
            fault(f"the default topic {topic} is no page of the help file")
        compiled = default_topic_compiled(system)
        if compiled != topic:
            fault(f"the help file opens with {compiled!r}, not the default topic {topic!r}")

    # dkcrypt's page quotes its usage text as the program prints it.
    if args.dkcrypt:
        usage = subprocess.run([args.dkcrypt, "--help"], capture_output=True, text=True).stdout
        quoted = pages["dkcrypt.html"].text_of("usage-text") if "dkcrypt.html" in pages else None
        if quoted is None:
            fault("dkcrypt.html quotes no usage text (id usage-text)")
        elif quoted.removeprefix("\n") != usage:
            diff = difflib.unified_diff(
                quoted.removeprefix("\n").splitlines(), usage.splitlines(), "dkcrypt.html", "dkcrypt --help", lineterm=""
            )
            fault("dkcrypt.html: the usage text is not what dkcrypt --help prints:\n" + "\n".join(diff))

    for text in fault.list:
        print("FAULT:", text)
    print(f"{len(pages)} pages, {links} links, {len(contents)} contents entries, {len(index)} index targets")
    return 1 if fault.list else 0


def validate(args):
    source = pathlib.Path(args.source)
    pages = sorted(str(path) for path in source.glob("*.html"))
    # The DTD comes from the system's XML catalog: nothing is fetched.
    xmllint = shutil.which(args.xmllint or "xmllint")
    catalog = shutil.which("xmlcatalog")
    if not xmllint or not catalog or subprocess.run(
        [catalog, "/etc/xml/catalog", "-//W3C//DTD XHTML 1.0 Strict//EN"], capture_output=True
    ).returncode != 0:
        print("skipped: needs xmllint and xmlcatalog (libxml2-utils) and the XHTML DTD (w3c-sgml-lib)")
        return SKIPPED
    run = subprocess.run([xmllint, "--noout", "--nonet", "--valid", *pages], capture_output=True, text=True)
    sys.stdout.write(run.stdout + run.stderr)
    return 1 if run.returncode != 0 else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True, help="the folder of the help project")
    parser.add_argument("--chm", help="the compiled help file")
    parser.add_argument("--extract", default="extract_chmLib", help="the unpacker")
    parser.add_argument("--dkcrypt", help="the built dkcrypt, whose usage text its page quotes")
    parser.add_argument("--validate", action="store_true", help="validate the pages with xmllint")
    parser.add_argument("--xmllint", help="xmllint, for --validate (default: from PATH)")
    args = parser.parse_args()
    if args.validate:
        return validate(args)
    if not args.chm:
        parser.error("--chm is needed")
    return check(args)


if __name__ == "__main__":
    sys.exit(main())
