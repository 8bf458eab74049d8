"""The performance report: one Markdown file of sections, each written by one part of bench/run
between its own markers, so running one part replaces its section and keeps the others."""

from pathlib import Path

TITLE = "# Performance"
INTRO = ("Measured by bench/run on synthetic blog backups. Each section below is written by the command "
         "it shows; do not edit by hand.")
# The order sections take when a report is written afresh.
# "machinery" is not written by bench/run (its measurements are made by hand, one piece of speed
# machinery switched off at a time) but kept like the others.
SECTION_ORDER = ["batch", "window", "fetch", "blogs", "crop", "memory", "v2", "split", "preview", "machinery"]


def begin_marker(name):
    return f"<!-- bench/run {name}: begin -->"


def end_marker(name):
    return f"<!-- bench/run {name}: end -->"


def run_lines(command_line, when, revision, machine, build_label, extra=""):
    """The lines every section starts its facts with: the command that wrote it, when, where."""
    return [
        "```",
        command_line,
        "```",
        "",
        f"- Date: {when}; revision {revision}.",
        f"- Machine: {machine['nproc']} cores, {machine['cpu']}, {machine['memory']}, Linux {machine['kernel']}; "
        f"{machine['compiler']}; Release build in {build_label}{extra}.",
    ]


def read_sections(text):
    """The sections of an existing report, by name; text outside the markers is not kept."""
    sections = {}
    lines = text.splitlines()
    for name in SECTION_ORDER:
        try:
            start = lines.index(begin_marker(name))
            end = lines.index(end_marker(name), start)
        except ValueError:
            continue
        sections[name] = lines[start + 1:end]
    return sections


def write_section(path, name, section_lines, log):
    """Puts section_lines into the report at path as section name, keeping its other sections."""
    path = Path(path)
    sections = read_sections(path.read_text()) if path.exists() else {}
    if path.exists() and not sections:
        log(f"{path} has no bench/run sections: it is written afresh")
    sections[name] = section_lines
    text = [TITLE, "", INTRO, ""]
    for section in SECTION_ORDER:
        if section in sections:
            text += [begin_marker(section), *sections[section], end_marker(section), ""]
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text("\n".join(text))
