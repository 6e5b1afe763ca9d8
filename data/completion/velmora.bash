# bash completion for velmora: the forms of the program, the commands of `velmora call` and, after a
# command, a JSON object with its argument names to fill in.

_velmora_commands="fetch_catalog list_installed launch_app uninstall_app start_download cancel_download
start_custom_download list_downloads install_msi extract_portable create_shortcuts fix_github_probe
fix_github_status fix_github_apply fix_github_restore get_settings set_settings scan_folder pick_folder
open_folder open_url"

# The ARGS object of a command with placeholders of each argument's type.
_velmora_args() {
  case "$1" in
    fetch_catalog) echo '{"force":false}' ;;
    list_installed) echo '{"checkRunning":false}' ;;
    launch_app) echo '{"productId":""}' ;;
    uninstall_app) echo '{"productId":"","removeFiles":false}' ;;
    start_download) echo '{"productId":"","channel":"github"}' ;;
    cancel_download) echo '{"downloadId":"","keepFile":false}' ;;
    install_msi) echo '{"downloadId":""}' ;;
    start_custom_download | open_url) echo '{"url":""}' ;;
    extract_portable) echo '{"downloadId":"","targetDir":""}' ;;
    create_shortcuts) echo '{"productId":"","targetDir":"","startMenu":true,"desktop":true,"taskbar":false}' ;;
    fix_github_apply) echo '{"ip":""}' ;;
    set_settings) echo '{"settings":{}}' ;;
    scan_folder | open_folder) echo '{"path":""}' ;;
    pick_folder) echo '{"startDir":""}' ;;
  esac
}

# Words that start with what is typed, one per line of COMPREPLY.
_velmora_offer() {
  local cur=$1 word
  shift
  for word in "$@"; do
    [[ $word == "$cur"* ]] && COMPREPLY+=("$word")
  done
}

_velmora() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  if [[ $prev == --screenshot || $prev == --address-file ]]; then
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    return
  fi
  if ((COMP_CWORD == 1)); then
    _velmora_offer "$cur" call bridge --browser --automation --screenshot --bench-startup --schema --version --help
    return
  fi
  case "${COMP_WORDS[1]}" in
    call)
      if ((COMP_CWORD == 2)); then
        # shellcheck disable=SC2086
        _velmora_offer "$cur" $_velmora_commands --help
      elif ((COMP_CWORD == 3)) && [[ $cur != -* ]] && [[ -n $(_velmora_args "${COMP_WORDS[2]}") ]]; then
        # inserted whole, quotes and all; the values are then filled in by hand
        _velmora_offer "$cur" "'$(_velmora_args "${COMP_WORDS[2]}")'"
      else
        _velmora_offer "$cur" --follow --help
      fi
      ;;
    bridge) ((COMP_CWORD == 2)) && _velmora_offer "$cur" --help ;;
    --browser) [[ $prev == --port ]] || _velmora_offer "$cur" --no-open --port --address-file ;;
    --automation | --screenshot | --bench-startup) _velmora_offer "$cur" --automation --screenshot --bench-startup ;;
  esac
}

complete -F _velmora velmora
