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
        document.querySelectorAll('span,div,a,small').forEach(function (el) {
            if (el.children.length > 0 || el.dataset.quorlChecked === '1') return;
            el.dataset.quorlChecked = '1';
            var text = String(el.textContent || '').trim().toLowerCase();
            if (labels.indexOf(text) !== -1) hide(findProductCard(el));
        });
    }

    // --- :has() ----------------------------------------------------------------------------
    // This engine knows no :has(), neither in style sheets nor in querySelector. A rule that uses it
    // is matched here: the rest of each compound by the engine, each :has() by a query from that
    // element, the compounds right to left along their combinators.

    // A selector list split at its top-level commas.
    function splitList(selector) {
        var parts = [], depth = 0, quote = '', start = 0;
        for (var i = 0; i < selector.length; i++) {
            var c = selector.charAt(i);
            if (quote) {
                if (c === '\\') i++;
                else if (c === quote) quote = '';
            } else if (c === '\\') i++;
            else if (c === '"' || c === "'") quote = c;
            else if (c === '(' || c === '[') depth++;
            else if (c === ')' || c === ']') depth--;
            else if (c === ',' && depth === 0) {
                parts.push(selector.substring(start, i));
                start = i + 1;
            }
        }
        parts.push(selector.substring(start));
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
    function valid(selector) {
        try {
            document.querySelector(selector);
            return true;
        } catch (e) {
            return false;
        }
    }
    // A rule with :has() made ready for matching, or null for a form this does not support
    // (a pseudo-element, :has() inside :has() or inside another pseudo-class, a malformed selector).
    function compileHas(selector) {
        if (pseudoElement.test(selector.replace(/"(\\.|[^"\\])*"|'(\\.|[^'\\])*'/g, '""'))) return null;
        var complex = splitComplex(selector);
        if (!complex || complex.lead) return null;
        var parts = [], bases = [];
        for (var i = 0; i < complex.compounds.length; i++) {
            var taken = takeHas(complex.compounds[i]);
            if (!taken || hasWord.test(taken.base)) return null;
            var conds = [];
            for (var a = 0; a < taken.args.length; a++) {
                if (hasWord.test(taken.args[a])) return null;
                var list = splitList(taken.args[a]), alternatives = [];
                for (var k = 0; k < list.length; k++) {
                    var rel = splitComplex(list[k]);
                    if (!rel) return null;
                    var lead = rel.lead || ' ', rest = joinComplex(rel.compounds, rel.combs);
                    if (!valid(rest) || !valid(':scope ' + lead + ' ' + rest)) return null;
                    alternatives.push({ lead: lead, rest: rest });
                }
                conds.push(alternatives);
            }
            if (!valid(taken.base)) return null;
            parts.push({ base: taken.base, conds: conds });
            bases.push(taken.base);
        }
        var candidates = joinComplex(bases, complex.combs);
        if (!valid(candidates)) return null;
        return { parts: parts, combs: complex.combs, candidates: candidates };
    }
    function relativeHolds(el, rel) {
        if (rel.lead === ' ' || rel.lead === '>')
            return !!el.querySelector(':scope ' + rel.lead + ' ' + rel.rest);
        // A sibling relation, asked of the parent with this element by its position.
        var parent = el.parentElement;
        if (!parent) return false;
        var position = 1;
        for (var s = el.previousElementSibling; s; s = s.previousElementSibling) position++;
        return !!parent.querySelector(':scope > :nth-child(' + position + ') ' + rel.lead + ' ' + rel.rest);
    }
    function matchAt(el, rule, i) {
        var part = rule.parts[i];
        if (!el.matches(part.base)) return false;
        for (var c = 0; c < part.conds.length; c++) {
            var alternatives = part.conds[c], holds = false;
            for (var a = 0; a < alternatives.length && !holds; a++) holds = relativeHolds(el, alternatives[a]);
            if (!holds) return false;
        }
        if (i === 0) return true;
        var comb = rule.combs[i - 1], next;
        if (comb === '>') return !!el.parentElement && matchAt(el.parentElement, rule, i - 1);
        if (comb === '+') return !!el.previousElementSibling && matchAt(el.previousElementSibling, rule, i - 1);
        next = comb === '~' ? function (e) { return e.previousElementSibling; }
                            : function (e) { return e.parentElement; };
        for (var e = next(el); e; e = next(e))
            if (matchAt(e, rule, i - 1)) return true;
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
        for (var cur = el; cur; cur = cur.parentElement)
            if (matchAt(cur, rule, rule.parts.length - 1)) return cur;
        return null;
    }
    var hasRules = [];
    function hideByRule(el) {
        if (el.dataset.quorlHidden === 'sponsored') return;
        el.style.setProperty('display', 'none', 'important');
        el.dataset.quorlHidden = 'sponsored';
    }
    function applyHasRules() {
        hasRules.forEach(function (rule) {
            if (!mayMatch(rule)) return;
            var found = document.querySelectorAll(rule.candidates);
            for (var i = 0; i < found.length; i++)
                if (found[i].dataset.quorlHidden !== 'sponsored' && matchAt(found[i], rule, rule.parts.length - 1))
                    hideByRule(found[i]);
        });
    }

    try { hideSponsored(); } catch (e) {}
    var timer = null, hasTimer = null;
    var root = document.body || document.documentElement;
    new MutationObserver(function () {
        if (timer) clearTimeout(timer);
        timer = setTimeout(function () {
            timer = null;
            try { hideSponsored(); } catch (e) {}
        }, 300);
        // At most one run per 300 ms, also while the page never calms down.
        if (hasRules.length && !hasTimer) {
            hasTimer = setTimeout(function () {
                hasTimer = null;
                try { applyHasRules(); } catch (e) {}
            }, 300);
        }
    }).observe(root, { childList: true, subtree: true });
    if (rules.length) {
        var style = document.createElement('style');
        style.id = 'quorl-sponsored-filter';
        (document.head || document.documentElement).appendChild(style);
        var sheet = style.sheet;
        var add = function (selector) {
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
                    if (!hasWord.test(one)) return add(one);
                    var rule = compileHas(one.trim());
                    if (rule) hasRules.push(rule);
                });
            } else if (!add(selector) && selector.indexOf(',') !== -1) {
                splitList(selector).forEach(add);
            }
        });
        try { applyHasRules(); } catch (e) {}
    }
})
