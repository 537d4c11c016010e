# Keywords of the kinds people type, for the comparison scripts: a domain, a name with or without
# its separator and number, a number before the at sign. Sourced; `keyword I` prints the I-th.
names=(anna bo chen dmitri eva felix grace hui ivan jun karin li marta nils olga pavel qing rosa
  sven tao ulla victor wei xin yusuf zhang amir bea carl dana emil fang)
surnames=(smith wang mueller li garcia zhou novak kim silva jensen huang rossi ivanova tanaka brown
  zhao lopez chen weber sato kowalski)
domains=(ex.cn ex.com mail.ex 163.ex qq.ex web.ex post.ex corp.ex)
keyword() {
  local i=$1 name=${names[$((i % 32))]} surname=${surnames[$((i * 7 % 21))]}
  case $((i % 5)) in
    0) echo "$name.$surname" ;;
    1) echo "${surname}$((i % 89))@" ;;
    2) echo "_${surname}$((i % 13))" ;;
    3) echo "$((i % 97 + 3))@${domains[$((i % 8))]}" ;;
    4) echo "${name}_$surname$((i % 7))" ;;
  esac
}
