#!/usr/bin/python3
"""Checks a DAISY 2.02 book folder as a reader of our own would not: every document parsed
as XML, every link of ncc.html and of each SMIL file resolved, the ncc's body in reading
order (the book's title first as <h1 class="title">, each page's entry after the heading
that points where it does), the clips of each audio file laid end to end without gaps or
overlaps, and their sum against the audio's length as mutagen measures it.

Usage: daisy_check.py FOLDER PAGES [HEADINGS]
  PAGES     the page numbers the ncc must list, comma-separated ("1,2,3")
  HEADINGS  optional: the ncc's headings, "|"-separated, each "LEVEL:TEXT"
Prints one line per fault and exits 1 when there is any; prints "ok" otherwise.
"""
import os
import re
import sys
import xml.etree.ElementTree as ET

from mutagen.mp3 import MP3

XHTML = "{http://www.w3.org/1999/xhtml}"
faults = []


def fault(text):
    faults.append(text)


def local(tag):
    return tag.split("}")[-1]


def parse(path):
    try:
        return ET.parse(path).getroot()
    except (ET.ParseError, OSError) as e:
        fault(f"{os.path.basename(path)}: not well-formed XML: {e}")
        return None


def ids(root):
    return {e.get("id") for e in root.iter() if e.get("id")}


def npt(value):
    m = re.fullmatch(r"npt=([0-9.]+)s", value or "")
    if not m:
        fault(f"clip time not in npt=N.NNNs form: {value!r}")
        return 0.0
    return float(m.group(1))


def clock(value):
    h, m, s = (int(x) for x in value.split(":"))
    return h * 3600 + m * 60 + s


def main():
    folder, pages = sys.argv[1], [p for p in sys.argv[2].split(",") if p]
    headings = sys.argv[3].split("|") if len(sys.argv) > 3 and sys.argv[3] else None
    cache = {}

    def document(name):
        if name not in cache:
            path = os.path.join(folder, name)
            cache[name] = parse(path) if os.path.isfile(path) else None
            if cache[name] is None and not os.path.isfile(path):
                fault(f"missing file {name}")
        return cache[name]

    def resolves(link, where):
        name, _, fragment = link.partition("#")
        root = document(name)
        if root is not None and fragment and fragment not in ids(root):
            fault(f"{where}: link {link} names no element")
        return name

    ncc = document("ncc.html")
    if ncc is None:
        return
    metas = {m.get("name"): m.get("content") for m in ncc.iter(XHTML + "meta") if m.get("name")}
    for name, value in {"dc:format": "Daisy 2.02", "dc:language": "de", "ncc:multimediaType": "audioFullText",
                        "ncc:charset": "utf-8"}.items():
        if metas.get(name) != value:
            fault(f"ncc meta {name} is {metas.get(name)!r}, not {value!r}")
    for name in ("dc:title", "dc:date", "dc:identifier", "ncc:generator", "ncc:totalTime", "ncc:tocItems",
                 "ncc:depth", "ncc:pageNormal", "ncc:maxPageNormal", "ncc:files", "ncc:kByteSize"):
        if not metas.get(name):
            fault(f"ncc meta {name} missing")

    body = ncc.find(XHTML + "body")
    items = list(body) if body is not None else []
    heads = [(int(local(e.tag)[1]), "".join(e.itertext()).strip()) for e in items if re.fullmatch(r"h[1-6]", local(e.tag))]
    spans = ["".join(e.itertext()).strip() for e in items if local(e.tag) == "span" and e.get("class") == "page-normal"]
    if spans != pages:
        fault(f"ncc pages {spans} instead of {pages}")
    if headings is not None and [f"{l}:{t}" for l, t in heads] != headings:
        fault(f"ncc headings {heads} instead of {headings}")
    if heads and heads[0][0] != 1:
        fault("the ncc's first heading is not h1")
    for (a, _), (b, _) in zip(heads, heads[1:]):
        if b > a + 1:
            fault(f"ncc heading level jumps from h{a} to h{b}")
    if metas.get("ncc:pageNormal") != str(len(spans)) or metas.get("ncc:tocItems") != str(len(heads) + len(spans)):
        fault("ncc:pageNormal or ncc:tocItems does not count the ncc's entries")
    if pages and metas.get("ncc:maxPageNormal") != str(max(int(p) for p in pages)):
        fault("ncc:maxPageNormal is not the highest page")
    if heads and metas.get("ncc:depth") != str(max(l for l, _ in heads)):
        fault("ncc:depth is not the deepest heading")

    first = items[0] if items else None
    if first is None or local(first.tag) != "h1" or first.get("class") != "title":
        fault("the ncc's body does not begin with <h1 class=\"title\">")
    elif "".join(first.itertext()).strip() != metas.get("dc:title"):
        fault(f"the ncc's title heading {''.join(first.itertext()).strip()!r} is not dc:title {metas.get('dc:title')!r}")

    smils = []
    for a in ncc.iter(XHTML + "a"):
        name = resolves(a.get("href", ""), "ncc.html")
        if name not in smils:
            smils.append(name)

    audio_seconds = {}
    total = 0.0
    elapsed = 0.0
    pars = 0
    content_ids = []
    for name in smils:
        smil = document(name)
        if smil is None:
            continue
        smeta = {m.get("name"): m.get("content") for m in smil.iter("meta")}
        if abs(clock(smeta.get("ncc:totalElapsedTime", "0:00:00")) - round(elapsed)) > 1:
            fault(f"{name}: ncc:totalElapsedTime {smeta.get('ncc:totalElapsedTime')} but {elapsed:.1f} s before it")
        end = 0.0
        audio = None
        for par in smil.iter("par"):
            pars += 1
            text = par.find("text")
            clip = par.find("audio")
            if text is None or clip is None:
                fault(f"{name}: a par without text or audio")
                continue
            resolves(text.get("src", ""), name)
            content_ids.append(text.get("src", "").partition("#")[2])
            audio = clip.get("src")
            if not os.path.isfile(os.path.join(folder, audio)):
                fault(f"{name}: missing audio {audio}")
                continue
            begin, stop = npt(clip.get("clip-begin")), npt(clip.get("clip-end"))
            if abs(begin - end) > 0.0015:
                fault(f"{name}: clip begins at {begin} where the one before ended at {end}")
            if stop <= begin:
                fault(f"{name}: empty clip {begin}..{stop}")
            end = stop
        if audio:
            length = MP3(os.path.join(folder, audio)).info.length
            audio_seconds[audio] = length
            if abs(end - length) > 0.005 * length:
                fault(f"{name}: clips sum to {end:.3f} s, {audio} is {length:.3f} s long")
            seq = smil.find("body/seq")
            if seq is None or abs(float(seq.get("dur", "0s").rstrip("s")) - end) > 0.0015:
                fault(f"{name}: seq dur is not the clips' sum")
            total += end
            elapsed += end
    if pars == 0:
        fault("no par at all")

    # Where each ncc entry points, as a place in the reading order of the SMIL files' pars:
    # the entries go forward, and a heading comes before the page entry at its place.
    order = {}
    for name in sorted(smils, key=lambda n: (len(n), n)):
        smil = document(name)
        for par in smil.iter("par") if smil is not None else []:
            text = par.find("text")
            order[f"{name}#{text.get('id') if text is not None else ''}"] = len(order)
    places = []
    for e in items:
        link = next(iter(e.iter(XHTML + "a")), None)
        if link is not None and link.get("href") in order:
            kind = 0 if re.fullmatch(r"h[1-6]", local(e.tag)) else 1
            places.append((order[link.get("href")], kind, "".join(e.itertext()).strip()))
    for before, after in zip(places, places[1:]):
        if after[:2] < before[:2]:
            fault(f"ncc entry {after[2]!r} stands after {before[2]!r} but points before it or is a heading "
                  f"after a page entry at the same place")
    content = document("content.html")
    if content is not None:
        # A sentence is a span of text, or a table's row read as one sentence.
        sentences = [e.get("id") for e in content.iter()
                     if e.tag in (XHTML + "span", XHTML + "tr") and e.get("id") and e.get("class") != "page-normal"]
        if sentences != content_ids:
            fault("the SMIL files do not pair every sentence of content.html once, in order")
    if abs(clock(metas.get("ncc:totalTime", "0:00:00")) - round(sum(audio_seconds.values()))) > 1:
        fault(f"ncc:totalTime {metas.get('ncc:totalTime')} but the audio lasts {sum(audio_seconds.values()):.1f} s")
    files = [f for f in os.listdir(folder)]
    if metas.get("ncc:files") != str(len(files)):
        fault(f"ncc:files {metas.get('ncc:files')} but the folder holds {len(files)}")


main()
for f in faults:
    print(f)
print("ok" if not faults else f"{len(faults)} faults")
sys.exit(1 if faults else 0)
