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
                var card = el.closest(selector);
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

    try { hideSponsored(); } catch (e) {}
    var timer = null;
    var root = document.body || document.documentElement;
    new MutationObserver(function () {
        if (timer) clearTimeout(timer);
        timer = setTimeout(function () {
            timer = null;
            try { hideSponsored(); } catch (e) {}
        }, 300);
    }).observe(root, { childList: true, subtree: true });

    // A selector list is split at its top-level commas when the engine refuses it whole.
    function splitList(selector) {
        var parts = [], depth = 0, quote = '', start = 0;
        for (var i = 0; i < selector.length; i++) {
            var c = selector.charAt(i);
            if (quote) {
                if (c === '\\') i++;
                else if (c === quote) quote = '';
            } else if (c === '"' || c === "'") quote = c;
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
            if (!add(selector) && selector.indexOf(',') !== -1) splitList(selector).forEach(add);
        });
    }
})
