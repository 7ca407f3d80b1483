# SPDX-License-Identifier: MIT
# bash completion for tarvex: commands, their options, snapshot folders and .ioreg files, Linux
# folders, pci.ids files and the slots of the PCI devices of the machine the line reads. Installed as share/bash-completion/completions/tarvex.

_tarvex() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local commands="cpu ram mac efi machine platform battery pci gpu ioreg html"
  local global="--json --snapshot --strict --root --mask --color= --debug --help"
  local command="" efi_command="" snapshot="" root="" i
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      --snapshot)
        snapshot=${COMP_WORDS[i + 1]}
        ((i++))
        ;;
      --root)
        root=${COMP_WORDS[i + 1]}
        ((i++))
        ;;
      -i | -s | -d | --plane | -c | -n | -k | -o | --output)
        # An option whose value follows; `pci -n` and `pci -k` take none.
        [[ $command == pci && ${COMP_WORDS[i]} == -[nk] ]] || ((i++))
        ;;
      -*) ;;
      *)
        if [[ -z $command ]]; then
          command=${COMP_WORDS[i]}
        elif [[ $command == efi && -z $efi_command ]]; then
          efi_command=${COMP_WORDS[i]}
        fi
        ;;
    esac
  done

  case $prev in
    --snapshot)
      # A folder of dumps, or one file the registry explorer saved.
      mapfile -t COMPREPLY < <(compgen -d -- "$cur"; compgen -f -X '!*.ioreg' -- "$cur")
      return
      ;;
    --root)
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return
      ;;
    -i | -o | --output)
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return
      ;;
    --plane | -p)
      mapfile -t COMPREPLY < <(compgen -W "IOService IODeviceTree" -- "$cur")
      return
      ;;
    -s)
      if [[ $command == pci ]]; then
        local slots
        # The slots of the machine the line reads: a snapshot's, a Linux tree's, else this one's.
        slots=$("${COMP_WORDS[0]}" ${snapshot:+--snapshot "$snapshot"} ${root:+--root "$root"} pci -n 2>/dev/null |
          cut -d' ' -f1)
        mapfile -t COMPREPLY < <(compgen -W "$slots" -- "$cur")
        return
      fi
      ;;
  esac

  local words
  case $command in
    "") words="$commands $global --version" ;;
    pci) words="-s -d -i -n -v -k -m -D -t --tree $global" ;;
    ioreg) words="-p --plane -c -n -k -r -d -a -l -i -x -t -b -w $global" ;;
    html) words="-o --output $global" ;;
    efi)
      case $efi_command in
        "") words="build decode path" ;;
        build | decode)
          if [[ $cur != -* ]]; then
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return
          fi
          words="--plist $global"
          ;;
        *) words="$global" ;;
      esac
      ;;
    *) words="$global" ;;
  esac
  mapfile -t COMPREPLY < <(compgen -W "$words" -- "$cur")
}

complete -F _tarvex tarvex
