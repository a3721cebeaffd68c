// Hides sponsored results on search and shop sites. Isolated world. Called with the site's
// element-hiding selectors and the host substrings that tell the sites apart; each selector becomes a
// rule of its own, so one the engine cannot parse costs only itself.
(function (rules, hosts) {
    'use strict';
    if (window._fbSponsorFilter) return;
    window._fbSponsorFilter = true;

    var host = String(location.hostname || '').toLowerCase();
    function hostIn(list) {
        for (var i = 0; i < list.length; i++)
            if (list[i] && host.indexOf(list[i]) !== -1) return true;
        return false;
    }
    var isGoogle = hostIn(hosts.google);
    var isAmazon = !isGoogle && hostIn(hosts.amazon);
    var isShop = !isGoogle && !isAmazon && hostIn(hosts.webshop);
    var isDDG = !isGoogle && !isAmazon && !isShop && hostIn(hosts.ddg);

    function hide(el) {
        if (!el || el.dataset.quorlHidden === 'sponsored') return;
        el.style.display = 'none';
        el.dataset.quorlHidden = 'sponsored';
    }
    var kSlice = 4;  // ms of work per turn
    function now() {
        return window.performance ? performance.now() : Date.now();
    }
    if (isDDG) {
        document.querySelectorAll('tr.result-sponsored').forEach(hide);
        return;
    }

    var labels = isShop ? ['gesponsord'] : isAmazon ? ['gesponsord', 'sponsored']
                                                    : ['gesponsord', 'sponsored', 'ad', 'advertentie'];
    var containers = isGoogle ? ['#tads', '#tvcap', '#bottomads'] : [];
    var cards = isGoogle ? 'div[data-is-ad],div[data-text-ad],div[data-section-type=ads],div.uEierd,' +
                               '.cu-container,div[data-crl][data-id^=CarouselPLA]'
              : isAmazon ? 'div.AdHolder,div.s-result-item[data-component-type=s-search-result]' +
                               ':has(.puis-sponsored-label-text),div[data-component-type=sp-sponsored-result]'
              : '';

    function hideContainers() {
        containers.forEach(function (selector) {
            document.querySelectorAll(selector).forEach(hide);
        });
    }
    function hasProductLink(el) {
        var links = el.querySelectorAll('a[href]');
        for (var i = 0; i < links.length; i++)
            if (String(links[i].href).indexOf('/p/') !== -1) return true;
        return false;
    }
    function findShopCard(el) {
        var cur = el.parentElement;
        for (var i = 0; i < 10 && cur && cur !== document.body; i++, cur = cur.parentElement) {
            var h = cur.offsetHeight;
            if (h > 100 && h < 600 && hasProductLink(cur) && cur.parentElement &&
                cur.parentElement.children.length >= 3)
                return cur;
        }
        return null;
    }
    function walkUp(el, minHeight, needImage) {
        var cur = el.parentElement;
        for (var i = 0; i < 15 && cur && cur !== document.body; i++, cur = cur.parentElement) {
            var h = cur.offsetHeight;
            if (cur.parentElement && cur.parentElement.children.length > 1 && h > minHeight && h < 800 &&
                (!needImage || cur.querySelector('img')))
                return cur;
        }
        return null;
    }
    function findProductCard(el) {
        if (isShop) return findShopCard(el);
        var parts = cards ? cards.split(',') : [];
        for (var i = 0; i < parts.length; i++) {
            var selector = parts[i].trim();
            if (!selector) continue;
            try {
                var card = closestOf(el, selector);
                if (card) return card;
            } catch (e) {
            }
        }
        return walkUp(el, 100, true) || (isGoogle ? walkUp(el, 80, false) : null);
    }
    function hideSponsored() {
        hideContainers();
        if (isShop) {
            document.querySelectorAll('[data-test="advertisement-disclaimer-icon"],' +
                                      '[data-testid="advertisement-disclaimer-icon"]').forEach(function (el) {
                if (el.dataset.quorlChecked === '1') return;
                el.dataset.quorlChecked = '1';
                hide(findShopCard(el));
            });
        }
        labelScan = { list: document.querySelectorAll('span,div,a,small'), pos: 0 };
        if (!labelTimer) scanLabels();
    }
    // The labels are read in short slices, so a large page keeps running its own timers.
    var labelScan = null, labelTimer = null;
    function scanLabels() {
        labelTimer = null;
        var deadline = now() + kSlice;
        while (labelScan && labelScan.pos < labelScan.list.length) {
            if (now() >= deadline) {
                labelTimer = setTimeout(function () {
                    try { scanLabels(); } catch (e) { labelScan = null; }
                }, 0);
                return;
            }
            var el = labelScan.list[labelScan.pos++];
            if (el.children.length > 0 || el.dataset.quorlChecked === '1') continue;
            el.dataset.quorlChecked = '1';
            var text = String(el.textContent || '').trim().toLowerCase();
            if (labels.indexOf(text) !== -1) hide(findProductCard(el));
        }
        labelScan = null;
    }

    // --- :has() ----------------------------------------------------------------------------
    // This engine knows no :has(), neither in style sheets nor in querySelector. A rule that uses it
    // is matched here: the rest of each compound by the engine, each :has() by a query from that
    // element, the compounds right to left along their combinators. The work runs in short slices, so
    // a large page that never calms down keeps running its own timers.

    // The brackets and quotes of a selector that never close.
    function unclosedOpeners(text) {
        var stack = [], quote = -1;
        for (var i = 0; i < text.length; i++) {
            var c = text.charAt(i);
            if (quote >= 0) {
                if (c === '\\') i++;
                else if (c === text.charAt(quote)) quote = -1;
            } else if (c === '\\') i++;
            else if (c === '"' || c === "'") quote = i;
            else if (c === '(' || c === '[') stack.push(i);
            else if ((c === ')' || c === ']') && stack.length) stack.pop();
        }
        if (quote >= 0) stack.push(quote);
        return stack;
    }
    // A selector list split at its top-level commas. A member with a bracket or quote that never
    // closes would swallow the rest of the list: it ends at the next comma instead and comes back as
    // null, so the members after it still count.
    function splitList(selector) {
        var open = unclosedOpeners(selector), parts = [], depth = 0, quote = '', start = 0, broken = false;
        function end(i) {
            parts.push(broken ? null : selector.substring(start, i));
            start = i + 1;
            broken = false;
        }
        for (var i = 0; i < selector.length; i++) {
            var c = selector.charAt(i);
            if (open.indexOf(i) !== -1) {
                broken = true;
            } else if (quote) {
                if (c === '\\') i++;
                else if (c === quote) quote = '';
            } else if (c === '\\') i++;
            else if (c === '"' || c === "'") quote = c;
            else if (c === '(' || c === '[') depth++;
            else if (c === ')' || c === ']') {
                if (depth > 0) depth--;
                else broken = true;
            } else if (c === ',' && depth === 0) end(i);
        }
        end(selector.length);
        return parts;
    }
    // A complex selector as its compounds and the combinators between them (' ', '>', '+', '~'); a
    // leading combinator (a relative selector) is returned apart. Null when malformed.
    function splitComplex(selector) {
        var compounds = [], combs = [], cur = '', pending = '', lead = '', depth = 0, quote = '';
        for (var i = 0; i < selector.length; i++) {
            var c = selector.charAt(i);
            if (!quote && depth === 0 && /[\s>+~]/.test(c)) {
                if (cur) {
                    compounds.push(cur);
                    cur = '';
                    pending = ' ';
                }
                if (!/\s/.test(c)) {
                    if (!compounds.length) {
                        if (lead) return null;
                        lead = c;
                    } else if (pending !== ' ') {
                        return null;
                    } else {
                        pending = c;
                    }
                }
                continue;
            }
            if (!cur && compounds.length) combs.push(pending);
            cur += c;
            if (quote) {
                if (c === '\\') cur += selector.charAt(++i);
                else if (c === quote) quote = '';
            } else if (c === '\\') cur += selector.charAt(++i);
            else if (c === '"' || c === "'") quote = c;
            else if (c === '(' || c === '[') depth++;
            else if ((c === ')' || c === ']') && --depth < 0) return null;
        }
        if (quote || depth) return null;
        if (cur) compounds.push(cur);
        else if (pending && pending !== ' ') return null;
        if (!compounds.length) return null;
        return { lead: lead, compounds: compounds, combs: combs };
    }
    function joinComplex(compounds, combs) {
        var text = compounds[0];
        for (var i = 1; i < compounds.length; i++) text += ' ' + combs[i - 1] + ' ' + compounds[i];
        return text.replace(/ {3}/g, ' ');
    }
    // A compound without its :has() parts, and their arguments. Null when malformed.
    function takeHas(compound) {
        var base = '', args = [], depth = 0, quote = '';
        for (var i = 0; i < compound.length; i++) {
            var c = compound.charAt(i);
            if (!quote && depth === 0 && c === ':' && compound.substr(i, 5).toLowerCase() === ':has(') {
                var inner = 1, q = '', j = i + 5;
                for (; j < compound.length && inner > 0; j++) {
                    var d = compound.charAt(j);
                    if (q) {
                        if (d === '\\') j++;
                        else if (d === q) q = '';
                    } else if (d === '\\') j++;
                    else if (d === '"' || d === "'") q = d;
                    else if (d === '(') inner++;
                    else if (d === ')') inner--;
                }
                if (inner) return null;
                args.push(compound.substring(i + 5, j - 1));
                i = j - 1;
                continue;
            }
            base += c;
            if (quote) {
                if (c === '\\') base += compound.charAt(++i);
                else if (c === quote) quote = '';
            } else if (c === '\\') base += compound.charAt(++i);
            else if (c === '"' || c === "'") quote = c;
            else if (c === '(' || c === '[') depth++;
            else if (c === ')' || c === ']') depth--;
        }
        return { base: base || '*', args: args };
    }
    var hasWord = /:has\(/i;
    // Pseudo-elements name no element to hide; quoted text is left out of the test.
    var pseudoElement = /::|:(before|after|first-line|first-letter)(?![\w-])/i;
    // Syntax is checked on an empty fragment: a query of the document could walk a large page.
    var probe = document.createDocumentFragment();
    function valid(selector) {
        try {
            probe.querySelector(selector);
            return true;
        } catch (e) {
            return false;
        }
    }
    var relations = 0;
    // One relative selector of a :has(): its combinator, the rest, and for a sibling relation the
    // rest's first compound (the sibling) and what must follow from it.
    function compileRelative(text) {
        var rel = splitComplex(text);
        if (!rel) return null;
        var lead = rel.lead || ' ', rest = joinComplex(rel.compounds, rel.combs);
        if (!valid(rest) || !valid(':scope ' + lead + ' ' + rest)) return null;
        var out = { id: relations++, lead: lead, rest: rest, first: rel.compounds[0], after: '', tail: '' };
        if (rel.compounds.length > 1) {
            out.after = rel.combs[0];
            out.tail = joinComplex(rel.compounds.slice(1), rel.combs.slice(1));
            if (!valid(out.first) || !valid(':scope ' + out.after + ' ' + out.tail)) return null;
        }
        return out;
    }
    // A rule with :has() made ready for matching, or null for a form this does not support
    // (a pseudo-element, :has() inside :has() or inside another pseudo-class, a malformed selector).
    function compileHas(selector) {
        if (pseudoElement.test(selector.replace(/"(\\.|[^"\\])*"|'(\\.|[^'\\])*'/g, '""'))) return null;
        var complex = splitComplex(selector);
        if (!complex || complex.lead) return null;
        var parts = [], bases = [], siblingHas = false;
        for (var i = 0; i < complex.compounds.length; i++) {
            var taken = takeHas(complex.compounds[i]);
            if (!taken || hasWord.test(taken.base)) return null;
            var conds = [];
            for (var a = 0; a < taken.args.length; a++) {
                if (hasWord.test(taken.args[a])) return null;
                var list = splitList(taken.args[a]), alternatives = [];
                for (var k = 0; k < list.length; k++) {
                    var rel = list[k] === null ? null : compileRelative(list[k]);
                    if (!rel) return null;
                    if (rel.lead === '+' || rel.lead === '~') siblingHas = true;
                    alternatives.push(rel);
                }
                conds.push(alternatives);
            }
            if (!valid(taken.base)) return null;
            parts.push({ base: taken.base, conds: conds });
            bases.push(taken.base);
        }
        var last = parts.length - 1, candidates = joinComplex(bases, complex.combs);
        if (!valid(candidates)) return null;
        // The compounds up to the first :has() are matched by the engine in one go.
        var plainUpTo = -1, prefixes = [];
        while (plainUpTo < last && !parts[plainUpTo + 1].conds.length) plainUpTo++;
        for (var p = 0; p <= plainUpTo; p++) prefixes.push(joinComplex(bases.slice(0, p + 1), complex.combs));
        // A :has() on an earlier compound: what it decides lies below that element, or below its
        // parent when a sibling combinator follows.
        var scopes = [];
        for (var s = 0; s < last; s++) {
            if (!parts[s].conds.length) continue;
            var sibling = complex.combs.slice(s).some(function (c) { return c === '+' || c === '~'; });
            scopes.push({ base: parts[s].base, sibling: sibling });
        }
        return { parts: parts, combs: complex.combs, candidates: candidates, plainUpTo: plainUpTo,
                 prefixes: prefixes, scopes: scopes, siblingHas: siblingHas };
    }
    // Whether the sibling at this position begins a match of a sibling relation.
    function isHead(parent, sibling, position, rel) {
        if (!sibling.matches(rel.first)) return false;
        if (!rel.tail) return true;
        if (rel.after === ' ' || rel.after === '>')
            return !!sibling.querySelector(':scope ' + rel.after + ' ' + rel.tail);
        return !!parent.querySelector(':scope > :nth-child(' + position + ') ' + rel.after + ' ' + rel.tail);
    }
    // Per parent, once per pass: its children's positions, and which of them begin a match of a
    // sibling relation. A list of thousands is walked once, not once for each of its children.
    function siblingInfo(parent, rel, ctx) {
        var entry = ctx.get(parent);
        if (!entry) {
            var kids = Array.prototype.slice.call(parent.children), index = new Map();
            for (var i = 0; i < kids.length; i++) index.set(kids[i], i);
            entry = { kids: kids, index: index, rels: new Map() };
            ctx.set(parent, entry);
        }
        var info = entry.rels.get(rel.id);
        if (!info) {
            info = { heads: new Set(), last: -1 };
            if (rel.lead === '~') {
                // Only the last one counts: every child before it has it as a later sibling.
                for (var j = entry.kids.length - 1; j >= 0 && info.last < 0; j--)
                    if (isHead(parent, entry.kids[j], j + 1, rel)) info.last = j;
            } else {
                for (var h = 0; h < entry.kids.length; h++)
                    if (isHead(parent, entry.kids[h], h + 1, rel)) info.heads.add(h);
            }
            entry.rels.set(rel.id, info);
        }
        return { index: entry.index, heads: info.heads, last: info.last };
    }
    function relativeHolds(el, rel, ctx) {
        if (rel.lead === ' ' || rel.lead === '>')
            return !!el.querySelector(':scope ' + rel.lead + ' ' + rel.rest);
        var parent = el.parentElement;
        if (!parent) return false;
        var info = siblingInfo(parent, rel, ctx), i = info.index.get(el);
        // A child that came after its parent was looked at waits for the next pass, which the
        // observer has scheduled for it.
        if (i === undefined) return false;
        return rel.lead === '+' ? info.heads.has(i + 1) : i < info.last;
    }
    function matchAt(el, rule, i, ctx) {
        if (i <= rule.plainUpTo) return el.matches(rule.prefixes[i]);
        var part = rule.parts[i];
        if (!el.matches(part.base)) return false;
        for (var c = 0; c < part.conds.length; c++) {
            var alternatives = part.conds[c], holds = false;
            for (var a = 0; a < alternatives.length && !holds; a++)
                holds = relativeHolds(el, alternatives[a], ctx);
            if (!holds) return false;
        }
        if (i === 0) return true;
        var comb = rule.combs[i - 1], next;
        if (comb === '>') return !!el.parentElement && matchAt(el.parentElement, rule, i - 1, ctx);
        if (comb === '+')
            return !!el.previousElementSibling && matchAt(el.previousElementSibling, rule, i - 1, ctx);
        next = comb === '~' ? function (e) { return e.previousElementSibling; }
                            : function (e) { return e.parentElement; };
        for (var e = next(el); e; e = next(e))
            if (matchAt(e, rule, i - 1, ctx)) return true;
        return false;
    }
    // Whether any element could fulfil each :has() at all: most pages hold no match, and then no
    // candidate needs a look.
    function mayMatch(rule) {
        for (var i = 0; i < rule.parts.length; i++) {
            var conds = rule.parts[i].conds;
            for (var c = 0; c < conds.length; c++) {
                var any = false;
                for (var a = 0; a < conds[c].length && !any; a++) any = !!document.querySelector(conds[c][a].rest);
                if (!any) return false;
            }
        }
        return true;
    }
    var compiled = {};
    function closestOf(el, selector) {
        if (!hasWord.test(selector)) return el.closest(selector);
        if (!(selector in compiled)) compiled[selector] = compileHas(selector);
        var rule = compiled[selector];
        if (!rule) return null;
        var ctx = new Map();
        for (var cur = el; cur; cur = cur.parentElement)
            if (matchAt(cur, rule, rule.parts.length - 1, ctx)) return cur;
        return null;
    }
    function hideByRule(el) {
        el.style.setProperty('display', 'none', 'important');
        el.dataset.quorlHidden = 'sponsored';
    }

    // Passes. The first looks at the whole document; each later one only at what changed since:
    // the elements added (with what they hold), the ancestors of each addition and of each removal,
    // and, for a :has() that looks at later siblings, the children of those ancestors' parents.
    var hasRules = [];
    var kGather = 100;  // ms in which changes are gathered into one pass
    var fullPass = false, addedRoots = [], changedParents = [], pass = null, passTimer = null;
    function schedulePass(delay) {
        if (!passTimer) passTimer = setTimeout(runPass, delay);
    }
    function startPass() {
        var p = { rules: [], all: '', tasks: [], ctx: new Map(), checked: new Set(), scoped: new Set(),
                  list: null, pos: 0, expand: false };
        var full = fullPass, roots = addedRoots, parents = changedParents;
        fullPass = false;
        addedRoots = [];
        changedParents = [];
        p.rules = hasRules.filter(mayMatch);
        if (!p.rules.length) return p;
        p.all = p.rules.map(function (rule) { return rule.candidates; }).join(',');
        if (full) {
            p.tasks.push({ make: function () { return document.querySelectorAll(p.all); }, expand: false });
            return p;
        }
        var siblings = p.rules.some(function (rule) { return rule.siblingHas; });
        p.tasks.push({ make: function () { return changedContext(p, roots, parents, siblings); }, expand: true });
        roots.forEach(function (root) {
            p.tasks.push({ make: function () { return root.isConnected ? root.querySelectorAll(p.all) : []; },
                           expand: false });
        });
        return p;
    }
    // The added elements and every ancestor of a change; for sibling relations, the children of their
    // parents become tasks of their own.
    function changedContext(p, roots, parents, siblings) {
        var seen = new Set(), list = [], siblingParents = new Set();
        function up(el) {
            for (var cur = el; cur && !seen.has(cur); cur = cur.parentElement) {
                seen.add(cur);
                list.push(cur);
                if (siblings && cur.parentElement) siblingParents.add(cur.parentElement);
            }
        }
        roots.forEach(function (root) {
            if (root.isConnected) up(root);
        });
        parents.forEach(function (parent) {
            if (!parent.isConnected) return;
            up(parent);
            if (siblings) siblingParents.add(parent);  // a removal can bring two siblings together
        });
        siblingParents.forEach(function (parent) {
            p.tasks.push({ make: function () {
                return parent.isConnected ? Array.prototype.slice.call(parent.children) : [];
            }, expand: true });
        });
        return list;
    }
    function checkElement(p, el, expand) {
        if (!p.checked.has(el)) {
            p.checked.add(el);
            if (el.dataset && el.dataset.quorlHidden !== 'sponsored') {
                for (var r = 0; r < p.rules.length; r++) {
                    var rule = p.rules[r];
                    if (el.matches(rule.candidates) && matchAt(el, rule, rule.parts.length - 1, p.ctx)) {
                        hideByRule(el);
                        break;
                    }
                }
            }
        }
        if (!expand) return;
        // A changed element that an earlier compound's :has() may now accept decides elements below
        // it (or below its parent): those are looked at too.
        p.rules.forEach(function (rule) {
            rule.scopes.forEach(function (scope) {
                if (!el.matches(scope.base)) return;
                var under = scope.sibling ? el.parentElement : el;
                if (!under || p.scoped.has(under)) return;
                p.scoped.add(under);
                p.tasks.push({ make: function () { return under.isConnected ? under.querySelectorAll(p.all) : []; },
                               expand: false });
            });
        });
    }
    function runPass() {
        passTimer = null;
        var deadline = now() + kSlice;
        try {
            if (!pass) {
                if (!fullPass && !addedRoots.length && !changedParents.length) return;
                pass = startPass();
            }
            for (;;) {
                if (pass.list) {
                    while (pass.pos < pass.list.length) {
                        checkElement(pass, pass.list[pass.pos++], pass.expand);
                        if (now() >= deadline) return schedulePass(0);
                    }
                    pass.list = null;
                }
                if (!pass.tasks.length) break;
                var task = pass.tasks.shift();
                pass.list = task.make();
                pass.pos = 0;
                pass.expand = task.expand;
                if (now() >= deadline) return schedulePass(0);
            }
        } catch (e) {
        }
        pass = null;
        if (fullPass || addedRoots.length || changedParents.length) schedulePass(kGather);
    }
    function recordChanges(records) {
        if (!hasRules.length) return;
        for (var i = 0; i < records.length; i++) {
            var added = records[i].addedNodes;
            for (var j = 0; j < added.length; j++)
                if (added[j].nodeType === 1) addedRoots.push(added[j]);
            if (records[i].removedNodes.length && records[i].target.nodeType === 1)
                changedParents.push(records[i].target);
        }
        if (!pass) schedulePass(kGather);
    }

    try { hideSponsored(); } catch (e) {}
    var timer = null;
    var root = document.body || document.documentElement;
    new MutationObserver(function (records) {
        if (timer) clearTimeout(timer);
        timer = setTimeout(function () {
            timer = null;
            try { hideSponsored(); } catch (e) {}
        }, 300);
        recordChanges(records);
    }).observe(root, { childList: true, subtree: true });
    if (rules.length) {
        var style = document.createElement('style');
        style.id = 'quorl-sponsored-filter';
        (document.head || document.documentElement).appendChild(style);
        var sheet = style.sheet;
        var add = function (selector) {
            if (selector === null) return false;  // a member whose brackets never close
            selector = selector.trim();
            // One rule per selector: braces or a comment opener would reach into the next rule.
            if (!selector || /[{}]|\/\*/.test(selector)) return false;
            try {
                sheet.insertRule(selector + '{display:none!important}', sheet.cssRules.length);
                return true;
            } catch (e) {
                return false;
            }
        };
        rules.forEach(function (selector) {
            if (hasWord.test(selector)) {
                // The members with :has() go to the script, the others to the sheet.
                splitList(selector).forEach(function (one) {
                    if (one === null || !hasWord.test(one)) return add(one);
                    var rule = compileHas(one.trim());
                    if (rule) hasRules.push(rule);
                });
            } else if (!add(selector) && selector.indexOf(',') !== -1) {
                splitList(selector).forEach(add);
            }
        });
        if (hasRules.length) {
            // The first slice at once: a small page is done before this script returns.
            fullPass = true;
            runPass();
        }
    }
})
