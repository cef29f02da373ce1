/*
 * Builds the text of a bash completion script for the program from its help tables. Each option
 * with a value gets a case arm that completes files, folders, key scripts or a fixed set of
 * choices, and the remaining kinds get an empty reply. The arms, the key names and the option
 * names then replace the placeholders in the fixed script template.
 */
#include "tools/manual/bash_completion.h"

#include <string_view>
#include <vector>

#include "host/help.h"

namespace manual {

namespace {

// @KEYS@, @CASES@ and @OPTIONS@ are filled in from the help tables.
constexpr std::string_view kScript = R"(# bash completion for retrace; made by the build from the program's help tables.

# Files with one of the given endings, and folders to look in.
_retrace_files() {
    local word=$1 ending file
    shift
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -d -- "$word")
    while IFS= read -r file; do
        for ending in "$@"; do
            [[ $file == *."$ending" && ! -d $file ]] && COMPREPLY+=("$file")
        done
    done < <(compgen -f -- "$word")
}

# KEY@FRAME,...: a key name after the last comma.
_retrace_keys() {
    local script=$1
    local last=${script##*,}
    [[ $last == *@* ]] && return
    compopt -o nospace 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -P "${script%"$last"}" -S @ -W "@KEYS@" -- "$last")
}

# The values an option takes; `$1` is the option, `$2` the value typed so far.
_retrace_values() {
    local cur=$2
    case $1 in
@CASES@    esac
    return 1
}

_retrace() {
    # The argument being typed, from the line itself: bash also breaks words at = : and @,
    # which split "--option=value", "N:FILE" and "KEY@FRAME".
    local line=${COMP_LINE:0:COMP_POINT}
    local arg=${line##*[[:space:]]}
    local before=${line%"$arg"}
    before=${before%"${before##*[![:space:]]}"}
    local option=${before##*[[:space:]]} value=$arg
    [[ $arg == --*=* ]] && option=${arg%%=*} && value=${arg#*=}
    local lead=""  # what precedes the value's completed part
    if [[ $option == --screenshot && $value == *:* ]]; then
        lead=${value%%:*}:
        _retrace_files "${value#*:}" png
    elif ! _retrace_values "$option" "$value"; then
        [[ $arg == --*=* ]] && return
        mapfile -t COMPREPLY < <(compgen -W "@OPTIONS@" -- "$arg")
        return
    fi
    # A reply replaces only the text after the last word-break character, bash's current word,
    # together with an @ or $ just before it (readline keeps those in the word it replaces).
    local word=${COMP_WORDS[COMP_CWORD]}
    [[ ${#word} -eq 1 && $COMP_WORDBREAKS == *"$word"* ]] && word=""
    local start=$((${#arg} - ${#word}))
    ((start > 0)) && [[ ${arg:start-1:1} == [@\$] ]] && word=${arg:start-1}
    local typed=${arg%"$value"}$lead n
    for n in "${!COMPREPLY[@]}"; do
        COMPREPLY[n]=$typed${COMPREPLY[n]}
        COMPREPLY[n]=${COMPREPLY[n]:${#arg}-${#word}}
    done
}

complete -F _retrace retrace
)";

// Joins the words with single spaces, giving an empty string for no words, in the form compgen -W
// takes.
std::string joined(const auto& words) {
    std::string out;
    for (const auto& word : words) {
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

// Replaces the first occurrence only, and each placeholder appears once in the template.
void fill(std::string& script, std::string_view placeholder, const std::string& text) {
    script.replace(script.find(placeholder), placeholder.size(), text);
}

}  // namespace

std::string bashCompletion() {
    using host::help::ValueKind;
    std::vector<std::string_view> names;
    std::string cases;
    // Every option name goes into the list before the switch, so options without a value are still
    // offered as options.
    for (const host::help::Option& option : host::help::options()) {
        names.push_back(option.name);
        std::string action;
        switch (option.kind) {
            // No arm for options without a value: _retrace_values returns 1 for them, and the
            // script falls back to completing option names.
            case ValueKind::None: continue;
            // The option's extensions become separate arguments, each an ending that
            // _retrace_files matches.
            case ValueKind::File: action = "_retrace_files \"$cur\" " + std::string(option.extensions); break;
            case ValueKind::Directory:
                action = "compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -d -- \"$cur\")";
                break;
            case ValueKind::KeyScript: action = "_retrace_keys \"$cur\""; break;
            case ValueKind::Choice:
                action = "mapfile -t COMPREPLY < <(compgen -W \"" + std::string(option.choices) + "\" -- \"$cur\")";
                break;
            case ValueKind::Number:
            // These arms still return 0, so the reply stays empty and option names are not offered
            // in place of a value.
            case ValueKind::Text: action = "COMPREPLY=()"; break;  // nothing to offer
        }
        // Each arm is indented by eight spaces and ends with ";;". @CASES@ starts its line in the
        // template, so the arms sit just above "    esac".
        cases += "        " + std::string(option.name) + ") " + action + "; return 0;;\n";
    }
    std::string script(kScript);
    fill(script, "@KEYS@", joined(host::help::scriptKeyNames()));
    fill(script, "@CASES@", cases);
    fill(script, "@OPTIONS@", joined(names));
    return script;
}

}  // namespace manual
